#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace isolation_test {

// Source pictures and fallback-format files made at test time by the
// standard command-line encoders (ImageMagick, heif-enc, avifenc, cjxl).
// Sources: rgb.png (96×64, 8-bit), rgba.png (with varying alpha), rgb16.png
// (16-bit), all smooth enough for lossy codecs to stay close.
void MakeSources(const std::string& folder);

// Runs `command` through the shell in `folder`; true when it succeeded.
bool RunIn(const std::string& folder, const std::string& command);

// Every fallback fixture the encoders make from the sources (file names in
// `folder`, made by MakeFallbackFiles), the seeds of mutation campaigns.
std::vector<std::string> MakeFallbackFiles(const std::string& folder);

// One mutation of `input`: flipped bits, bytes set to boundary values, a
// block repeated or removed, or the tail cut, one to four of them.
std::vector<char> Mutate(const std::vector<char>& input, std::mt19937_64& random);

// Mean absolute difference per sample of two bitmaps of one type and size,
// in the samples' own unit (0-255 or 0-65535); standard bitmaps are
// compared as 32-bit. Negative when type or size differ.
double MeanAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual);
// The largest difference of any sample, alike.
int MaxAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual);

}  // namespace isolation_test
