// Depth conversions and salt-and-pepper noise: each through the command
// function the menu calls (with the test suites' window), against OpenCV's
// colour conversion into a new matrix, and for the noise against a plain
// loop writing the same number of pixels drawn from the same kind of
// generator, as anyone would write it.
#include "peer_bench.h"

#include "operations/noise_command.h"
#include "operations/one_click_commands.h"
#include "operations/salt_pepper_noise.h"
#include "platform/random_source.h"
#include "support/fake_window.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <random>

namespace {

using operations::OneClickCommand;
using peerbench::Add;
using peerbench::Ours;
using peerbench::Peer;
using peerbench::PeerImages;
using peerbench::PhotoSize;

constexpr double kDensity = 0.05;

// kDensity of the pixels turned black or white at random places: column,
// row and colour drawn in turn from a 64-bit Mersenne twister.
void PlainSaltPepper(cv::Mat& image, std::mt19937_64& engine)
{
    const std::int64_t count = std::int64_t(double(image.total()) * kDensity);
    std::uniform_int_distribution<std::int64_t> column(0, image.cols - 1);
    std::uniform_int_distribution<std::int64_t> row(0, image.rows - 1);
    std::uniform_int_distribution<std::int64_t> colour(0, 1);
    for (std::int64_t i = 0; i < count; ++i) {
        const auto x = column(engine);
        const auto y = row(engine);
        const std::uint8_t level = colour(engine) ? 255 : 0;
        std::uint8_t* pixel = image.ptr<std::uint8_t>(int(y)) + 3 * x;
        pixel[0] = pixel[1] = pixel[2] = level;
    }
}

const bool kAdded = [] {
    for (const PhotoSize size : peerbench::kPhotoSizes) {
        Add("convert_24_to_8", size,
            Ours(size, [](auto& w) { operations::mnuFlipHorzClick(w, OneClickCommand::mnuTo8Bits); }),
            Peer(size, [](PeerImages& m) {
                cv::Mat grey;
                cv::cvtColor(m.work, grey, cv::COLOR_BGR2GRAY);
            }));
        Add("convert_24_to_32", size,
            Ours(size, [](auto& w) { operations::mnuFlipHorzClick(w, OneClickCommand::mnuTo32Bits); }),
            Peer(size, [](PeerImages& m) {
                cv::Mat opaque;
                cv::cvtColor(m.work, opaque, cv::COLOR_BGR2BGRA);
            }));
        auto ourRandom = std::make_shared<platform::RandomSource>(7);
        auto peerRandom = std::make_shared<std::mt19937_64>(7);
        Add("salt_pepper_5pct", size,
            Ours(
                size, [ourRandom](auto& w) { operations::mniSaltPepperClick(w, *ourRandom); }, "0.05"),
            Peer(size, [peerRandom](PeerImages& m) { PlainSaltPepper(m.work, *peerRandom); }));
    }
    return true;
}();

}  // namespace
