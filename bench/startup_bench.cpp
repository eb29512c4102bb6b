// Start-up to first paint: the wall time from starting a process to the end
// of its window's first frame, for the program as a user starts it
// (`dipbench`, its launcher included) and for a minimal Qt Widgets window
// (minimal_window), in the same run. Both signal their first frame through
// DIPBENCH_FIRST_PAINT_FD. The ratio's baseline has a Latin label; for the
// record the minimal window also runs with a Chinese label, which costs it
// the font fallback every Chinese text pays once. All take turns round by
// round, so that drift of a shared machine favours none; the figures are
// medians.
//
// Without a display both run on Qt's offscreen platform; a QT_QPA_PLATFORM
// or DISPLAY already set is kept (e.g. under Xvfb by hand). Everything runs
// on the processor the benchmark starts on: left to the scheduler, starts on
// this two-processor machine alternated between two speeds (about 47 and
// 59 ms for the minimal window), and a median of a few rounds fell on either.
// PROGRAM replaces this build's `dipbench` (e.g. another build's, to compare).
//   startup_bench [ROUNDS [PROGRAM]]
#include "support/painted_program.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRounds = 9;
constexpr std::chrono::seconds kLimit(60);

struct Contender {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::vector<double> milliseconds;
};

// Milliseconds from the start of `program` to its first frame, or a
// negative number when it never painted.
double TimeToFirstPaint(const Contender& contender, const std::vector<std::string>& environment)
{
    const auto start = std::chrono::steady_clock::now();
    test_support::PaintedProgram started(contender.program, contender.arguments, environment,
                                         "/dev/null");
    if (!started.WaitForFirstPaint(kLimit)) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const std::string program = argc > 2 ? argv[2] : DIPBENCH_PROGRAM;
    // Inherited by every program started from here.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    std::vector<std::string> environment;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform: %s\n", platform              ? platform
                                  : environment.empty() ? "(the display's)"
                                                        : "offscreen");

    Contender contenders[] = {{"minimal_window", DIPBENCH_MINIMAL_WINDOW, {}, {}},
                              {"dipbench", program, {}, {}},
                              {"minimal_window_chinese", DIPBENCH_MINIMAL_WINDOW, {"数字图像处理"}, {}}};
    // One start each first: the files are then in the page cache for both.
    for (Contender& contender : contenders) TimeToFirstPaint(contender, environment);
    for (int round = 0; round < rounds; ++round) {
        // Who goes first rotates, so that none always starts on the heels of
        // the same other's exit.
        for (int turn = 0; turn < 3; ++turn) {
            Contender& contender = contenders[(round + turn) % 3];
            const double milliseconds = TimeToFirstPaint(contender, environment);
            if (milliseconds < 0) {
                std::fprintf(stderr, "%s never painted its window\n", contender.program.c_str());
                return 1;
            }
            contender.milliseconds.push_back(milliseconds);
        }
    }
    const double minimal = Median(contenders[0].milliseconds);
    const double ours = Median(contenders[1].milliseconds);
    std::printf("minimal_window: %.1f ms, dipbench: %.1f ms to the first paint (medians of %d)\n",
                minimal, ours, rounds);
    const double chinese = Median(contenders[2].milliseconds);
    std::printf("minimal_window with a Chinese label: %.1f ms (dipbench / it: %.3f)\n", chinese,
                ours / chinese);
    std::printf("RATIO startup_first_paint %.3f\n", ours / minimal);
    return 0;
}
