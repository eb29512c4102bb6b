// Rotation and rescaling: each through the command function the menu calls
// (with the test suites' window), against OpenCV's nearest equivalent on the
// same photograph — warpAffine with linear interpolation for a turn by any
// angle, rotate for a quarter turn, resize with the matching filter. Our
// commands make a new image, so OpenCV makes a new matrix every run too.
#include "peer_bench.h"

#include "pixels/bitmap_ptr.h"
#include "pixels/rotate_bitmap.h"
#include "operations/one_click_commands.h"
#include "operations/parameterised_commands.h"
#include "support/fake_window.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <optional>

namespace {

using operations::RescaleItem;
using peerbench::Add;
using peerbench::Ours;
using peerbench::Peer;
using peerbench::PeerImages;
using peerbench::PhotoSize;

// OpenCV turns the photo by `degrees` into a canvas of the size the library
// gives, about the same centre; the matrix is made on first use, so that no
// photo is made before the benchmarks run.
void TurnLikeTheLibrary(PhotoSize size, double degrees, PeerImages& m)
{
    static std::optional<std::pair<cv::Mat, cv::Size>> turns[2];
    auto& turn = turns[size == PhotoSize::k24Mp ? 0 : 1];
    if (!turn) {
        FIBITMAP* photo = peerbench::PhotoBitmap(size);
        const pixels::BitmapPtr shape(pixels::RotateBitmap(photo, degrees));
        const cv::Size canvas(int(FreeImage_GetWidth(shape.get())),
                              int(FreeImage_GetHeight(shape.get())));
        const double width = FreeImage_GetWidth(photo), height = FreeImage_GetHeight(photo);
        cv::Mat matrix =
            cv::getRotationMatrix2D(cv::Point2f(float(width / 2), float(height / 2)), degrees, 1.0);
        matrix.at<double>(0, 2) += (canvas.width - width) / 2;
        matrix.at<double>(1, 2) += (canvas.height - height) / 2;
        turn.emplace(matrix, canvas);
    }
    cv::Mat out;
    cv::warpAffine(m.work, out, turn->first, turn->second, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
}

const bool kAdded = [] {
    for (const PhotoSize size : peerbench::kPhotoSizes) {
        Add("rotate_30", size, Ours(size, operations::mniRotateXClick, "30"),
            Peer(size, [size](PeerImages& m) { TurnLikeTheLibrary(size, 30.0, m); }));
        Add("rotate_90", size,
            Ours(size,
                 [](test_support::FakeWindow& w) {
                     operations::mnuFlipHorzClick(w, operations::OneClickCommand::mnuAntiClockwise);
                 }),
            Peer(size, [](PeerImages& m) {
                cv::Mat out;
                cv::rotate(m.work, out, cv::ROTATE_90_COUNTERCLOCKWISE);
            }));
        const struct {
            const char* name;
            RescaleItem item;
            int interpolation;
        } filters[] = {{"bilinear", RescaleItem::mniRescaleBilinear, cv::INTER_LINEAR},
                       {"bicubic", RescaleItem::mniBiCubic, cv::INTER_CUBIC},
                       {"lanczos", RescaleItem::mniLanczos, cv::INTER_LANCZOS4}};
        for (const auto& filter : filters) {
            for (const auto& [factorName, factorText, factor] :
                 {std::tuple{"0.5", "0.5", 0.5}, std::tuple{"2", "2", 2.0}}) {
                const std::string name = std::string("rescale_x") + factorName + "_" + filter.name;
                const RescaleItem item = filter.item;
                const int interpolation = filter.interpolation;
                Add(name.c_str(), size,
                    Ours(
                        size,
                        [item](test_support::FakeWindow& w) {
                            operations::mniRescaleBilinearClick(w, item);
                        },
                        factorText),
                    Peer(size, [interpolation, factor = factor](PeerImages& m) {
                        cv::Mat out;
                        cv::resize(m.work, out, cv::Size(), factor, factor, interpolation);
                    }));
            }
        }
    }
    return true;
}();

}  // namespace
