// Opening a 6000 x 4000 JPEG, a 4000 x 3000 and a 1000 x 1000 PNG through the
// decode helper, reported as a ratio to the library's in-process
// FreeImage_Load of the same file measured in the same run; and the program's
// peak memory while it opens the JPEG, as a ratio to what it holds afterwards.
#include "support/process_memory.h"
#include "document/image_decoder.h"
#include "isolation/isolated_decoder.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <algorithm>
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

using testsupport::StatusKiB;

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

void InProcess(benchmark::State& state, const Sample& sample)
{
    const std::string path = PathOf(sample);
    for (auto _ : state) {
        FIBITMAP* dib = FreeImage_Load(sample.format, path.c_str(), 0);
        benchmark::DoNotOptimize(dib);
        FreeImage_Unload(dib);
    }
}

void Isolated(benchmark::State& state, const Sample& sample)
{
    const std::string path = PathOf(sample);
    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    for (auto _ : state) {
        document::DecodeResult result = decoder.Decode(path, 0);
        if (result.status != document::LoadStatus::kLoaded) state.SkipWithError("the helper failed");
        benchmark::DoNotOptimize(result.bitmap.get());
    }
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
            const double helper = times_["isolated/" + name];
            if (base > 0 && helper > 0) {
                std::printf("%-16s isolated / in-process = %.3f\n", sample.name, helper / base);
                std::printf("RATIO open_%s %.3f\n", sample.name, helper / base);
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
    char pattern[] = "/tmp/dipbench-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_folder = pattern;
    for (const Sample& sample : kSamples) {
        WriteSample(sample);
        // Alternating registration order keeps slow drift of the machine
        // from favouring either side.
        benchmark::RegisterBenchmark(("in_process/" + std::string(sample.name)).c_str(), InProcess,
                                     sample)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
        benchmark::RegisterBenchmark(("isolated/" + std::string(sample.name)).c_str(), Isolated, sample)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ReportPeakMemory();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
