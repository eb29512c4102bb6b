// The fallback readers' mutation campaign: inputs derived from the fixtures
// the encoders make, each opened through the isolated path as the program
// opens files. The program must never die and every open must end within
// the wall limit; inputs on which the helper itself died of a signal are kept
// as regression inputs.
//   fallback_fuzz COUNT SEED OUTPUT_FOLDER
// Prints the campaign's figures, also every 500 inputs and when stopped by
// SIGINT or SIGTERM; exit code 1 when an open outlived the limit.
#include "fallback_fixtures.h"

#include "isolation/isolated_decoder.h"
#include "support/temp_dir.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::atomic<bool> g_stop{false};
void Stop(int)
{
    g_stop = true;
}

std::vector<char> BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A stand-in for the helper that runs it and leaves a mark when a signal
// ended it, which the program side, by design, only sees as Damaged.
std::string WriteWitness(const std::string& folder, const std::string& helper, const std::string& mark)
{
    const std::string path = folder + "/dipbench-decode-witness";
    std::ofstream(path) << "#!/bin/sh\n\"" << helper << "\" \"$@\"\nrc=$?\n"
                        << "if [ $rc -gt 128 ]; then echo $rc > \"" << mark << "\"; fi\nexit $rc\n";
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s COUNT SEED OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const long count = std::atol(argv[1]);
    std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
    const std::string output = argv[3];
    std::filesystem::create_directories(output);

    test_support::TempDir folder;
    const std::vector<std::string> seeds = isolation_test::MakeFallbackFiles(folder.Path());
    std::vector<std::vector<char>> inputs;
    for (const std::string& seed : seeds) inputs.push_back(BytesOf(seed));
    const std::string mark = folder.File("signal");
    const std::string helper = isolation::FindDecodeHelper("");
    isolation::IsolationLimits limits;
    limits.timeLimit = std::chrono::milliseconds(10000);
    isolation::IsolatedDecoder decoder(WriteWitness(folder.Path(), helper, mark), limits);

    std::array<long, 5> statuses{};
    long crashes = 0, overruns = 0, done = 0;
    double longest = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto report = [&] {
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("inputs %ld seeds %zu\n", done, seeds.size());
        std::printf("loaded %ld unreadable %ld not-identified %ld not-readable %ld damaged %ld\n",
                    statuses[0], statuses[1], statuses[2], statuses[3], statuses[4]);
        std::printf("helper-signals %ld overruns %ld longest %.3f s total %.1f s\n", crashes, overruns,
                    longest, total);
        std::fflush(stdout);
    };
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    for (long i = 0; i < count && !g_stop; ++i) {
        const std::size_t which = std::size_t(i) % inputs.size();
        const std::vector<char> input = isolation_test::Mutate(inputs[which], random);
        const auto start = std::chrono::steady_clock::now();
        const document::DecodeResult result =
            decoder.DecodeMemory(reinterpret_cast<const std::byte*>(input.data()), input.size(), 0);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, seconds);
        ++statuses[std::size_t(result.status)];
        if (seconds * 1000 > double(limits.timeLimit.count()) + 1000) ++overruns;
        if (std::filesystem::exists(mark)) {
            std::filesystem::remove(mark);
            ++crashes;
            const std::string name = output + "/crash_" + std::to_string(i) + "_" +
                                     std::filesystem::path(seeds[which]).filename().string();
            std::ofstream(name, std::ios::binary).write(input.data(), std::streamsize(input.size()));
        }
        if (++done % 500 == 0) report();
    }
    report();
    return overruns ? 1 : 0;
}
