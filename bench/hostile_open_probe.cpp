// Opens one file (or pastes it, with --paste) through the decode helper the
// way the program does and reports what it cost: wall time, the longest
// stretch without serving the wait hook (the GUI's repaints), the program's
// peak resident memory and the helper's. For files built to make decoders
// allocate absurd amounts; run one file per process, since peaks only grow.
#include "support/process_memory.h"
#include "isolation/isolated_decoder.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using test_support::StatusKiB;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--paste]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const bool paste = argc > 2 && std::strcmp(argv[2], "--paste") == 0;
    std::vector<std::byte> bytes;
    if (paste) {
        std::ifstream in(path, std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in), {}};
        bytes.resize(data.size());
        std::memcpy(bytes.data(), data.data(), data.size());
    }
    const long before = StatusKiB("VmRSS:");

    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(argv[0]));
    Clock::time_point last = Clock::now();
    Clock::duration longestGap{};
    long hooks = 0;
    decoder.SetWaitHook([&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++hooks;
    });
    const Clock::time_point start = Clock::now();
    last = start;
    const document::DecodeResult result =
        paste ? decoder.DecodeMemory(bytes.data(), bytes.size(), 0) : decoder.Decode(path, 0);
    const Clock::time_point end = Clock::now();
    longestGap = std::max(longestGap, end - last);

    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf(
        "%s%s: status %d, %ux%u, %.0f ms, longest gap %.0f ms (%ld hook calls), "
        "program peak %.0f MiB (%.0f before, %.0f after), helper peak %.0f MiB\n",
        path.c_str(), paste ? " (pasted)" : "", int(result.status),
        result.bitmap ? FreeImage_GetWidth(result.bitmap.get()) : 0u,
        result.bitmap ? FreeImage_GetHeight(result.bitmap.get()) : 0u, Milliseconds(end - start),
        Milliseconds(longestGap), hooks, StatusKiB("VmHWM:") / 1024.0, before / 1024.0,
        StatusKiB("VmRSS:") / 1024.0, children.ru_maxrss / 1024.0);
    return 0;
}
