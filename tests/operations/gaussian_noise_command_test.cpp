#include "operations/gaussian_noise_command.h"

#include "operations/message_only_check.h"

namespace {

// Left for students. Every test of this command is named GaussianNoise…, so
// that `ctest -R GaussianNoise` runs them all; replace this one with the
// command's own tests when writing it (docs/adding-a-command.md).
TEST(GaussianNoiseCommand, OnlySaysItIsUnfinished)
{
    platform::RandomSource random(1);
    test_support::ExpectOnlyTheMessage(
        [&](DocumentWindow& window) { operations::mniGaussianNoiseClick(window, random); },
        {QStringLiteral("未实现，请自行完成"), QStringLiteral("UNFINISHED"),
         platform::MessageIcon::kWarning});
}

}  // namespace
