// Opening a 6000 x 4000 JPEG, a 4000 x 3000 and a 1000 x 1000 PNG through the
// decode helper, reported as a ratio to the library's in-process
// FreeImage_Load of the same file measured in the same run; and the program's
// peak memory while it opens the JPEG, as a ratio to what it holds afterwards.
// "open_" is the program's way, with a helper started ahead and waiting;
// "open_fresh_" starts a helper for each open.
#include "support/process_memory.h"
#include "document/image_decoder.h"
#include "isolation/isolated_decoder.h"
#include "platform/huge_pages.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

using test_support::StatusKiB;

struct Sample {
    const char* name;
    FREE_IMAGE_FORMAT format;
    int width, height, saveFlag;
};

constexpr Sample kSamples[] = {
    {"jpeg_6000x4000", FIF_JPEG, 6000, 4000, JPEG_QUALITYGOOD},
    {"png_4000x3000", FIF_PNG, 4000, 3000, PNG_DEFAULT},
    {"png_1000x1000", FIF_PNG, 1000, 1000, PNG_DEFAULT},
};

std::string g_folder;

std::string PathOf(const Sample& sample)
{
    return g_folder + "/" + sample.name + (sample.format == FIF_JPEG ? ".jpg" : ".png");
}

// A photograph-like picture: smooth gradients plus fine noise, so that
// neither codec gets an unrealistically easy image.
void WriteSample(const Sample& sample)
{
    FIBITMAP* dib = FreeImage_Allocate(sample.width, sample.height, 24);
    std::mt19937 noise(7);
    for (int y = 0; y < sample.height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < sample.width; ++x) {
            const unsigned n = noise() & 15;
            line[3 * x + FI_RGBA_RED] = BYTE((x * 255 / sample.width + n) & 0xFF);
            line[3 * x + FI_RGBA_GREEN] = BYTE((y * 255 / sample.height + n) & 0xFF);
            line[3 * x + FI_RGBA_BLUE] = BYTE(((x + y) / 23 + n) & 0xFF);
        }
    }
    FreeImage_Save(sample.format, dib, PathOf(sample).c_str(), sample.saveFlag);
    FreeImage_Unload(dib);
}

// Between opens a user picks the next file; meanwhile the program starts the
// helper for it. Each timed open follows such a pause, on both sides alike.
constexpr std::chrono::milliseconds kBetweenOpens{60};

template <typename Open>
void TimeOpens(benchmark::State& state, Open&& open)
{
    for (auto _ : state) {
        std::this_thread::sleep_for(kBetweenOpens);
        const auto start = std::chrono::steady_clock::now();
        open();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void InProcess(benchmark::State& state, const Sample& sample)
{
    const std::string path = PathOf(sample);
    TimeOpens(state, [&] {
        FIBITMAP* dib = FreeImage_Load(sample.format, path.c_str(), 0);
        benchmark::DoNotOptimize(dib);
        FreeImage_Unload(dib);
    });
}

void Isolated(benchmark::State& state, const Sample& sample, bool startAhead)
{
    const std::string path = PathOf(sample);
    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    if (startAhead) decoder.StartAhead();
    TimeOpens(state, [&] {
        document::DecodeResult result = decoder.Decode(path, 0);
        if (result.status != document::LoadStatus::kLoaded) state.SkipWithError("the helper failed");
        benchmark::DoNotOptimize(result.bitmap.get());
    });
}

// Prints the usual table, then each isolated time over its in-process time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Sample& sample : kSamples) {
            const std::string name = sample.name;
            const double base = times_["in_process/" + name];
            for (const char* way : {"", "fresh_"}) {
                const double helper = times_["isolated/" + std::string(way) + name];
                if (base > 0 && helper > 0)
                    std::printf("RATIO open_%s%s %.3f\n", way, sample.name, helper / base);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

// Peak resident memory while the JPEG opens over the memory its bitmap adds,
// both above what the program held before; median of several opens. Needs
// a kernel that lets a process restart its peak (clear_refs).
void ReportPeakMemory()
{
    const Sample& sample = kSamples[0];
    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    decoder.StartAhead();
    std::vector<double> ratios;
    for (int run = 0; run < 5; ++run) {
        const long before = StatusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        document::DecodeResult result = decoder.Decode(PathOf(sample), 0);
        const long peak = StatusKiB("VmHWM:");
        const long after = StatusKiB("VmRSS:");
        if (result.status != document::LoadStatus::kLoaded || after <= before) return;
        ratios.push_back(double(peak - before) / double(after - before));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("RATIO open_%s_peak_memory %.3f\n", sample.name, ratios[ratios.size() / 2]);
}

}  // namespace

int main(int argc, char** argv)
{
    // Both sides as the program runs: with huge pages for large allocations
    // (the helper inherits the setting, as the program's helpers do).
    platform::RestartWithHugePages(argv);
    char pattern[] = "/tmp/dipbench-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_folder = pattern;
    for (const Sample& sample : kSamples) {
        WriteSample(sample);
        const auto add = [&](const std::string& name, auto&&... arguments) {
            benchmark::RegisterBenchmark(name.c_str(), arguments..., sample)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->MinTime(2.0);
        };
        // Each sample's three ways run one after another, so that slow
        // drift of the machine favours none of them by much.
        add("in_process/" + std::string(sample.name), InProcess);
        add("isolated/" + std::string(sample.name),
            [](benchmark::State& state, const Sample& s) { Isolated(state, s, true); });
        add("isolated/fresh_" + std::string(sample.name),
            [](benchmark::State& state, const Sample& s) { Isolated(state, s, false); });
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ReportPeakMemory();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
