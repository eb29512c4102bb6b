// Point operations and flips: each through the command function the menu
// calls (with the test suites' window), against OpenCV doing the same on
// the same photograph. In-place commands meet OpenCV working in place or
// into a matrix it already has; commands that make a new image meet OpenCV
// making a new matrix.
#include "peer_bench.h"

#include "document/common.h"
#include "operations/one_click_commands.h"
#include "operations/otsu_command.h"
#include "operations/parameterised_commands.h"
#include "support/fake_window.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace {

using operations::OneClickCommand;
using peerbench::Add;
using peerbench::Ours;
using peerbench::Peer;
using peerbench::PeerImages;
using peerbench::PhotoSize;

constexpr int kThreshold = 128;
constexpr double kGamma = 2.2;

void OneClick(test_support::FakeWindow& window, OneClickCommand command)
{
    operations::mnuFlipHorzClick(window, command);
}

// The histogram the open command would have captured for the photo.
void CaptureHistogram(PhotoSize size)
{
    DWORD histogram[256];
    FreeImage_GetHistogram(peerbench::PhotoBitmap(size), histogram, FICC_BLACK);
    for (int i = 0; i < 256; ++i) ImgHist[i] = histogram[i];
    ImgHistValid = true;
}

void CountLevels(test_support::FakeWindow& window)
{
    window.Bitmap().GetHistogram(ImgHist.data(), FICC_BLACK);
}

const bool kAdded = [] {
    for (const PhotoSize size : peerbench::kPhotoSizes) {
        Add("invert", size, Ours(size, operations::mnuInvertClick),
            Peer(size, [](PeerImages& m) { cv::bitwise_not(m.work, m.work); }));
        Add("flip_horizontal", size,
            Ours(size, [](auto& w) { OneClick(w, OneClickCommand::mnuFlipHorz); }),
            Peer(size, [](PeerImages& m) { cv::flip(m.work, m.out, 1); }));
        Add("flip_vertical", size,
            Ours(size, [](auto& w) { OneClick(w, OneClickCommand::mnuFlipVert); }),
            Peer(size, [](PeerImages& m) { cv::flip(m.work, m.out, 0); }));
        Add("greyscale", size, Ours(size, [](auto& w) { OneClick(w, OneClickCommand::mnuGrayScale); }),
            Peer(size, [](PeerImages& m) {
                cv::Mat grey;
                cv::cvtColor(m.work, grey, cv::COLOR_BGR2GRAY);
            }));
        // The library makes 1-bit images; OpenCV's nearest is an 8-bit mask
        // from the grey image.
        Add("threshold", size,
            Ours(
                size, [](auto& w) { OneClick(w, OneClickCommand::mniCustomizedBinarize); }, "128"),
            Peer(size, [](PeerImages& m) {
                cv::Mat grey, binary;
                cv::cvtColor(m.work, grey, cv::COLOR_BGR2GRAY);
                cv::threshold(grey, binary, kThreshold - 1, 255, cv::THRESH_BINARY);
            }));
        // Ours takes the histogram captured when the file was opened; OpenCV
        // computes its own from the grey image.
        Add("otsu", size,
            Ours(size, operations::mniOtsuBinarizeClick, nullptr, [size] { CaptureHistogram(size); }),
            Peer(size, [](PeerImages& m) {
                cv::Mat grey, binary;
                cv::cvtColor(m.work, grey, cv::COLOR_BGR2GRAY);
                cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            }));
        // The counts the open command captures, through the image object as
        // it does. OpenCV's grey weights differ slightly from the library's,
        // but its grey conversion and histogram are the nearest peer.
        Add("histogram", size, Ours(size, CountLevels), Peer(size, [](PeerImages& m) {
                cv::Mat grey;
                cv::cvtColor(m.work, grey, cv::COLOR_BGR2GRAY);
                const int channels[] = {0};
                const int bins[] = {256};
                const float range[] = {0, 256};
                const float* ranges[] = {range};
                cv::calcHist(&grey, 1, channels, cv::Mat(), m.out, 1, bins, ranges);
            }));
        // The library's own call, which the image object made before.
        Add("histogram_vs_library", size, Ours(size, CountLevels),
            peerbench::Contender{[] {},
                                 [size] {
                                     DWORD histogram[256];
                                     FreeImage_GetHistogram(peerbench::PhotoBitmap(size), histogram,
                                                            FICC_BLACK);
                                 }});
        Add("gamma", size, Ours(size, operations::mniGammaCorrectClick, "2.2"),
            Peer(size, [](PeerImages& m) {
                cv::Mat curve(1, 256, CV_8U);
                for (int i = 0; i < 256; ++i)
                    curve.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * std::pow(i / 255.0, kGamma));
                cv::LUT(m.work, curve, m.work);
            }));
    }
    return true;
}();

}  // namespace
