// Linked into every test program that saves an image or puts one on the
// clipboard: the program's writers run in the helper, as they do in the
// program itself, which installs the same encoder at start-up.
#include "document/image_encoder.h"
#include "isolation/isolated_decoder.h"
#include "isolation/isolated_encoder.h"

#include <gtest/gtest.h>

namespace {

class HelperEncoderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { document::SetActiveEncoder(&encoder_); }
    void TearDown() override { document::SetActiveEncoder(nullptr); }

private:
    isolation::IsolatedEncoder encoder_{isolation::FindDecodeHelper("")};
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new HelperEncoderEnvironment);

}  // namespace
