#pragma once

#include <FreeImage.h>

namespace isolationtest {

// Everything the program can observe of a bitmap through the library, the
// thumbnail included: reports each difference as a test failure.
void ExpectSameBitmap(FIBITMAP* expected, FIBITMAP* actual);

}  // namespace isolationtest
