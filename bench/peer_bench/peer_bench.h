#pragma once

// Shared by every source of the peer benchmark: the photographs both sides
// work on, and the interleaved comparison that prints the RATIO lines.
// A source adds its comparisons at start-up:
//   const bool kAdded = [] { peerbench::Compare("name_24mp", ours, peer, kRounds24Mp); return true; }();

#include "pixels/bitmap_ptr.h"

#include <FreeImage.h>
#include <opencv2/core.hpp>

#include <functional>
#include <string>

namespace test_support {
class FakeWindow;
}

namespace peerbench {

// 6000 × 4000 (a phone's 24 MP) and 1200 × 800 (about 1 MP).
enum class PhotoSize { k24Mp, k1Mp };
inline constexpr PhotoSize kPhotoSizes[] = {PhotoSize::k24Mp, PhotoSize::k1Mp};
// "24mp" or "1mp", for operation names.
std::string SizeName(PhotoSize size);
// Rounds per comparison: enough for a stable median without taking minutes.
int Rounds(PhotoSize size);

// A photograph-like 24-bit bitmap (smooth light, edges, fine grain), made
// once per size. Borrowed.
FIBITMAP* PhotoBitmap(PhotoSize size);
// The same pixels as a continuous BGR matrix, top row first (the order
// does not matter to any peer here).
const cv::Mat& PhotoMat(PhotoSize size);
// A fresh copy of the photo bitmap.
pixels::BitmapPtr ClonePhoto(PhotoSize size);

// One side of a comparison: `prepare` (not timed) puts its input in place,
// `run` (timed) does the operation once.
struct Contender {
    std::function<void()> prepare;
    std::function<void()> run;
};

// Adds a benchmark `operation` that, `rounds` times, runs ours and then the
// peer (a quick operation several times a round), and records the ratio of
// the two medians for the line
// "RATIO <operation> <ours/peer>" printed after all benchmarks.
void Compare(const std::string& operation, Contender ours, Contender peer, int rounds);

// Our side: `command`, the function the menu calls, on the test suites'
// window, which holds a fresh copy of the photo before every run, after
// `setUp` (not timed either); `promptAnswer` answers the command's prompt.
Contender Ours(
    PhotoSize size, std::function<void(test_support::FakeWindow&)> command,
    const char* promptAnswer = nullptr, std::function<void()> setUp = [] {});

// OpenCV's side: `work` holds a fresh copy of the photo in new memory
// before every run, as our side's bitmap does; `out` keeps its memory from
// run to run.
struct PeerImages {
    cv::Mat work;
    cv::Mat out;
};
Contender Peer(PhotoSize size, std::function<void(PeerImages&)> operation);

// Compare() for one photo size, named "<name>_<size>".
void Add(const char* name, PhotoSize size, Contender ours, Contender peer);

}  // namespace peerbench
