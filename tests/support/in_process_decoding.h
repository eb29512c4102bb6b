#pragma once

#include "document/in_process_decoder.h"

namespace test_support {

// Image objects decode in this process while one of these lives, as the
// program's would through its helper; the tests of what happens around a
// decode need no helper process.
class InProcessDecoding {
public:
    InProcessDecoding() { document::SetActiveDecoder(&decoder_); }
    ~InProcessDecoding() { document::SetActiveDecoder(nullptr); }
    InProcessDecoding(const InProcessDecoding&) = delete;
    InProcessDecoding& operator=(const InProcessDecoding&) = delete;

private:
    document::InProcessDecoder decoder_;
};

}  // namespace test_support
