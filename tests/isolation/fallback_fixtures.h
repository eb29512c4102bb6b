#pragma once

#include <FreeImage.h>

#include <string>

namespace isolationtest {

// Source pictures and fallback-format files made at test time by the
// standard command-line encoders (ImageMagick, heif-enc, avifenc, cjxl).
// Sources: rgb.png (96×64, 8-bit), rgba.png (with varying alpha), rgb16.png
// (16-bit), all smooth enough for lossy codecs to stay close.
void MakeSources(const std::string& folder);

// Runs `command` through the shell in `folder`; true when it succeeded.
bool RunIn(const std::string& folder, const std::string& command);

// Mean absolute difference per sample of two bitmaps of one type and size,
// in the samples' own unit (0-255 or 0-65535); standard bitmaps are
// compared as 32-bit. Negative when type or size differ.
double MeanAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual);
// The largest difference of any sample, alike.
int MaxAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual);

}  // namespace isolationtest
