// The peer benchmark's start, photographs and comparisons; the operations
// compared are in the other sources of this program.
#include "peer_bench.h"

#include "platform/huge_pages.h"
#include "support/fake_window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace peerbench {

namespace {

// Holds the same pixels twice, as a 24-bit FreeImage bitmap and an 8-bit three-channel OpenCV
// matrix, so that both sides of a comparison start from identical data.
struct Photo {
    pixels::BitmapPtr dib;
    cv::Mat mat;
};

Photo MakePhoto(unsigned width, unsigned height)
{
    Photo photo;
    photo.dib.reset(FreeImage_Allocate(int(width), int(height), 24));
    photo.mat.create(int(height), int(width), CV_8UC3);
    // A fixed seed, so every run of the program makes the same grain.
    std::uint32_t grain = 12345;
    for (unsigned y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(photo.dib.get(), int(y));
        const double v = double(y) / height;
        for (unsigned x = 0; x < width; ++x) {
            const double u = double(x) / width;
            // A sky-to-ground light gradient, a few soft shapes with hard
            // edges, and sensor grain.
            double light = 0.35 + 0.45 * v + 0.15 * std::sin(9.0 * u + 3.0 * v);
            // A disc of radius about 0.14 (the square root of 0.02) around u = 0.3, v = 0.6 is
            // darkened by 0.3, which gives the image hard edges.
            if ((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6) < 0.02) light -= 0.3;
            if (u > 0.7 && v < 0.4) light += 0.1;
            grain = grain * 1664525u + 1013904223u;
            // The top four bits of the state give 0 to 15, so the noise runs from -8 to 7.
            const int noise = int(grain >> 28) - 8;
            const auto level = [&](double tint) {
                // Clamped to a byte: for example, light 1.0 with tint 1.2 gives 306, which is
                // stored as 255.
                return BYTE(std::clamp(int(255.0 * light * tint) + noise, 0, 255));
            };
            line[3 * x + FI_RGBA_RED] = level(1.0 + 0.2 * u);
            line[3 * x + FI_RGBA_GREEN] = level(0.9);
            line[3 * x + FI_RGBA_BLUE] = level(0.8 - 0.2 * v);
        }
        // The bytes are copied unchanged, so matrix row y is scan line y and the matrix keeps the
        // bitmap's channel order.
        std::copy(line, line + 3 * width, photo.mat.ptr<BYTE>(int(y)));
    }
    return photo;
}

const Photo& PhotoOf(PhotoSize size)
{
    // Both sizes are built together on the first call for either size, and they are kept for the
    // life of the process.
    static const Photo large = MakePhoto(6000, 4000);
    static const Photo small = MakePhoto(1200, 800);
    return size == PhotoSize::k24Mp ? large : small;
}

struct Ratio {
    std::string operation;
    double value;
};

// A function-local static, so comparisons registered from other sources at start-up can use it.
// Each benchmark body appends to it, and main prints it after all have run.
std::vector<Ratio>& Ratios()
{
    static std::vector<Ratio> all;
    return all;
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Quick operations run several pairs a round, so that their medians stand
// on more samples: as many as fit a few hundredths of a second of timed
// work, up to a few.
int PairsPerRound(double pairSeconds)
{
    constexpr double kRoundSeconds = 0.025;
    constexpr int kMostPairs = 8;
    // Worked example: a 4 ms pair gives 0.025 / 0.004 = 6 pairs, a 1 ms pair would give 25 but is
    // clamped to 8, and a 50 ms pair gives 1. The floor of 1e-9 keeps a zero time from dividing by
    // zero.
    return std::clamp(int(kRoundSeconds / std::max(pairSeconds, 1e-9)), 1, kMostPairs);
}

double Median(std::vector<double> values)
{
    // Takes the values by copy, so the caller's order is untouched. With an even count it picks
    // the upper middle value: of 4 values, index 2.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

std::string SizeName(PhotoSize size)
{
    return size == PhotoSize::k24Mp ? "24mp" : "1mp";
}
int Rounds(PhotoSize size)
{
    return size == PhotoSize::k24Mp ? 11 : 41;
}
FIBITMAP* PhotoBitmap(PhotoSize size)
{
    return PhotoOf(size).dib.get();
}
const cv::Mat& PhotoMat(PhotoSize size)
{
    return PhotoOf(size).mat;
}
pixels::BitmapPtr ClonePhoto(PhotoSize size)
{
    // The caller owns the clone.
    return pixels::BitmapPtr(FreeImage_Clone(PhotoBitmap(size)));
}

Contender Ours(PhotoSize size, std::function<void(test_support::FakeWindow&)> command,
               const char* promptAnswer, std::function<void()> setUp)
{
    // Shared, so the prepare and run lambdas, and every copy of them, act on one window.
    auto window = std::make_shared<test_support::FakeWindow>();
    return {[=] {
                // setUp runs before the bitmap is replaced, and both happen outside the timed run.
                setUp();
                window->bitmap.Replace(ClonePhoto(size));
                // Prompts left over from the previous run are dropped before this run's answer is
                // queued.
                window->dialogs.prompts.clear();
                if (promptAnswer) window->dialogs.AnswerPrompt(QString::fromLatin1(promptAnswer));
            },
            [=] { command(*window); }};
}

Contender Peer(PhotoSize size, std::function<void(PeerImages&)> operation)
{
    auto images = std::make_shared<PeerImages>();
    return {[=] {
                // The previous buffer is freed here, untimed, and the clone gets memory of its
                // own. `out` is left as it is, so an operation can reuse its allocation.
                images->work.release();
                images->work = PhotoMat(size).clone();
            },
            [=] { operation(*images); }};
}

void Add(const char* name, PhotoSize size, Contender ours, Contender peer)
{
    // For example, "invert" at 24 MP becomes "invert_24mp" with 11 rounds.
    Compare(std::string(name) + "_" + SizeName(size), std::move(ours), std::move(peer), Rounds(size));
}

void Compare(const std::string& operation, Contender ours, Contender peer, int rounds)
{
    benchmark::RegisterBenchmark(operation.c_str(),
                                 [=](benchmark::State& state) {
                                     std::vector<double> oursTimes;
                                     std::vector<double> peerTimes;
                                     // Stays at 1 for the first round. That round's pair time then
                                     // sets the count for every later round.
                                     int pairs = 1;
                                     for (auto _ : state) {
                                         // Alternating, so that a busy moment of the machine falls on
                                         // both sides alike.
                                         double oursRound = 0;
                                         for (int pair = 0; pair < pairs; ++pair) {
                                             ours.prepare();
                                             oursTimes.push_back(Seconds(ours.run));
                                             peer.prepare();
                                             peerTimes.push_back(Seconds(peer.run));
                                             oursRound += oursTimes.back();
                                         }
                                         // Only our side's time is reported to the benchmark
                                         // library; the peer's time appears only in the counters.
                                         // With several pairs, this is their sum.
                                         state.SetIterationTime(oursRound);
                                         // True only after the first round, which held a single
                                         // pair.
                                         if (oursTimes.size() == 1)
                                             pairs = PairsPerRound(oursTimes.back() + peerTimes.back());
                                     }
                                     // Worked example: 11 rounds at 6 pairs give 1 + 10 × 6 = 61
                                     // samples a side.
                                     const double ratio = Median(oursTimes) / Median(peerTimes);
                                     state.counters["ours_ms"] = Median(oursTimes) * 1e3;
                                     state.counters["peer_ms"] = Median(peerTimes) * 1e3;
                                     state.counters["ratio"] = ratio;
                                     Ratios().push_back({operation, ratio});
                                 })
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace peerbench

int main(int argc, char** argv)
{
    // Measured as the program runs: with huge pages for large allocations.
    platform::RestartWithHugePages(argv);
    // Limits OpenCV's own parallel loops to two threads.
    cv::setNumThreads(2);
    benchmark::Initialize(&argc, argv);
    // Exits with status 1 before running any benchmark.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed in the order the benchmarks finished, after all output from the benchmark library.
    for (const peerbench::Ratio& ratio : peerbench::Ratios())
        std::printf("RATIO %s %.3f\n", ratio.operation.c_str(), ratio.value);
    return 0;
}
