// Halving the 24 MP photo with the bilinear filter, against the floor of
// what the library's filter must compute: at half size its bilinear kernel
// spans four to five source samples per destination sample, every one a
// product and a sum in doubles, where OpenCV's bilinear shrink averages
// two. The floor is the shortest loop doing exactly those taps — across
// every row into an intermediate image of bytes, then down every column, as
// the library does — on both cores, with the weights made for each run.
#include "peer_bench.h"

#include "operations/parameterised_commands.h"
#include "pixels/resize_weights.h"
#include "support/fake_window.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace {

using peerbench::PeerImages;
using peerbench::PhotoSize;

std::uint8_t ToByte(double value)
{
    const int rounded = int(value + 0.5);
    return std::uint8_t(rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded));
}

void HalveWithTheLibrarysTaps(PeerImages& m)
{
    const cv::Mat& source = m.work;
    const int width = source.cols / 2, height = source.rows / 2;
    const pixels::ResizeKernel kernel(FILTER_BILINEAR);
    const pixels::ResizeWeights across(kernel, unsigned(width), unsigned(source.cols));
    const pixels::ResizeWeights down(kernel, unsigned(height), unsigned(source.rows));
    cv::Mat narrow(source.rows, width, CV_8UC3);
    cv::parallel_for_(cv::Range(0, source.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* in = source.ptr<std::uint8_t>(y);
            std::uint8_t* out = narrow.ptr<std::uint8_t>(y);
            for (unsigned x = 0; x < unsigned(width); ++x) {
                const double* w = across.Weights(x);
                const std::uint8_t* pixel = in + 3 * std::size_t(across.Left(x));
                double b = 0, g = 0, r = 0;
                for (unsigned i = 0; i < across.Count(x); ++i, pixel += 3) {
                    b += w[i] * pixel[0];
                    g += w[i] * pixel[1];
                    r += w[i] * pixel[2];
                }
                out[3 * x] = ToByte(b);
                out[3 * x + 1] = ToByte(g);
                out[3 * x + 2] = ToByte(r);
            }
        }
    });
    m.out.create(height, width, CV_8UC3);
    const std::size_t samples = std::size_t(width) * 3;
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        std::vector<double> sum(samples);
        for (int y = rows.start; y < rows.end; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0);
            const double* w = down.Weights(unsigned(y));
            for (unsigned i = 0; i < down.Count(unsigned(y)); ++i) {
                const std::uint8_t* in = narrow.ptr<std::uint8_t>(int(down.Left(unsigned(y)) + i));
                for (std::size_t k = 0; k < samples; ++k) sum[k] += w[i] * in[k];
            }
            std::uint8_t* out = m.out.ptr<std::uint8_t>(y);
            for (std::size_t k = 0; k < samples; ++k) out[k] = ToByte(sum[k]);
        }
    });
}

const bool kAdded = [] {
    peerbench::Compare("rescale_x0.5_bilinear_floor_24mp",
                       peerbench::Ours(
                           PhotoSize::k24Mp,
                           [](test_support::FakeWindow& w) {
                               operations::mniRescaleBilinearClick(
                                   w, operations::RescaleItem::mniRescaleBilinear);
                           },
                           "0.5"),
                       peerbench::Peer(PhotoSize::k24Mp, HalveWithTheLibrarysTaps),
                       peerbench::Rounds(PhotoSize::k24Mp));
    return true;
}();

}  // namespace
