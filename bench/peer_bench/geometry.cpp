// Rotation and rescaling of a phone-sized photo, each beside OpenCV's nearest
// equivalent and the library call it replaces, measured in interleaved
// rounds in one process. Prints "RATIO <operation> <ours/peer>" per
// operation, and the library's ratio to the same peer as "BEFORE".
#include "document/bitmap_ptr.h"
#include "document/freeimage_library.h"
#include "document/rescale_bitmap.h"
#include "document/rotate_bitmap.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using document::BitmapPtr;

constexpr unsigned kWidth = 6000;
constexpr unsigned kHeight = 4000;
constexpr int kRounds = 5;

// A photo-like 24-bit image: smooth gradients with some noise.
FIBITMAP* Photo()
{
    FIBITMAP* dib = FreeImage_Allocate(int(kWidth), int(kHeight), 24);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (unsigned y = 0; y < kHeight; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, int(y));
        for (unsigned x = 0; x < kWidth; ++x) {
            row[3 * x + 0] = BYTE(std::clamp(int(x * 255 / kWidth) + noise(random), 0, 255));
            row[3 * x + 1] = BYTE(std::clamp(int(y * 255 / kHeight) + noise(random), 0, 255));
            row[3 * x + 2] = BYTE(std::clamp(int((x + y) * 127 / kHeight) % 256 + noise(random), 0, 255));
        }
    }
    return dib;
}

cv::Mat View(FIBITMAP* dib)
{
    return cv::Mat(int(FreeImage_GetHeight(dib)), int(FreeImage_GetWidth(dib)), CV_8UC3, FreeImage_GetBits(dib),
                   FreeImage_GetPitch(dib));
}

struct Operation {
    std::string name;
    std::function<void()> ours;
    std::function<void()> library;
    std::function<void()> peer;
};

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

std::vector<Operation> Operations(FIBITMAP* photo)
{
    const cv::Mat source = View(photo);
    std::vector<Operation> operations;
    const auto rotation = [&](const std::string& name, double degrees, std::function<void()> peer) {
        operations.push_back({name, [=] { BitmapPtr(document::RotateBitmap(photo, degrees)); },
                              [=] { BitmapPtr(FreeImage_Rotate(photo, degrees, nullptr)); }, std::move(peer)});
    };
    // The peer rotates into a canvas of the size the library gives.
    const BitmapPtr shape(document::RotateBitmap(photo, 30.0));
    const cv::Size canvas(int(FreeImage_GetWidth(shape.get())), int(FreeImage_GetHeight(shape.get())));
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.0f, kHeight / 2.0f), 30.0, 1.0);
    turn.at<double>(0, 2) += (canvas.width - double(kWidth)) / 2;
    turn.at<double>(1, 2) += (canvas.height - double(kHeight)) / 2;
    rotation("rotate_30", 30.0, [=] {
        cv::Mat out;
        cv::warpAffine(source, out, turn, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    });
    rotation("rotate_90", 90.0, [=] {
        cv::Mat out;
        cv::rotate(source, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    });
    const std::pair<const char*, std::pair<FREE_IMAGE_FILTER, int>> filters[] = {
        {"bilinear", {FILTER_BILINEAR, cv::INTER_LINEAR}},
        {"bicubic", {FILTER_BICUBIC, cv::INTER_CUBIC}},
        {"lanczos", {FILTER_LANCZOS3, cv::INTER_LANCZOS4}}};
    for (const double factor : {0.5, 2.0}) {
        for (const auto& [filterName, kinds] : filters) {
            const int w = int(kWidth * factor);
            const int h = int(kHeight * factor);
            const FREE_IMAGE_FILTER filter = kinds.first;
            const int interpolation = kinds.second;
            operations.push_back({std::string("rescale_x") + (factor < 1 ? "0.5_" : "2_") + filterName,
                                  [=] { BitmapPtr(document::RescaleBitmap(photo, w, h, filter)); },
                                  [=] { BitmapPtr(FreeImage_Rescale(photo, w, h, filter)); },
                                  [=] {
                                      cv::Mat out;
                                      cv::resize(source, out, cv::Size(w, h), 0, 0, interpolation);
                                  }});
        }
    }
    return operations;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    document::EnsureFreeImage();
    cv::setNumThreads(2);
    const BitmapPtr photo(Photo());
    const std::vector<Operation> operations = Operations(photo.get());
    // Optional arguments: --no-library, and a part of the operations' names.
    bool withLibrary = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-library")
            withLibrary = false;
        else
            only = argv[i];
    }
    for (const Operation& operation : operations) {
        if (operation.name.find(only) == std::string::npos) continue;
        std::vector<double> ours, library, peer;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(Seconds(operation.ours));
            peer.push_back(Seconds(operation.peer));
            if (withLibrary && round < 3) library.push_back(Seconds(operation.library));
        }
        std::printf("TIMES %s ours %.1f ms peer %.1f ms library %.1f ms\n", operation.name.c_str(),
                    Median(ours) * 1e3, Median(peer) * 1e3, withLibrary ? Median(library) * 1e3 : 0.0);
        std::printf("RATIO %s %.2f\n", operation.name.c_str(), Median(ours) / Median(peer));
        if (withLibrary) std::printf("BEFORE %s %.2f\n", operation.name.c_str(), Median(library) / Median(peer));
        std::fflush(stdout);
    }
    return 0;
}
