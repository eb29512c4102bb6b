#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

// A program started with a pipe whose write end DIPBENCH_FIRST_PAINT_FD
// names, so that the start-up benchmark and the tests can wait for the
// moment its window has painted its first frame (shell/first_paint_signal).
// The process is ended (SIGTERM, then waited for) when the object goes.
class PaintedProgram {
public:
    // `arguments` follow argv[0], which is `program`; `environment` entries
    // ("NAME=value") are added to this process's own, replacing same names;
    // an entry without "=" ("NAME") removes that variable.
    // `output`, when not empty, names the file that takes the program's
    // standard output and error ("/dev/null" to drop them).
    PaintedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& output = {});
    ~PaintedProgram();
    PaintedProgram(const PaintedProgram&) = delete;
    PaintedProgram& operator=(const PaintedProgram&) = delete;

    // Whether the program was started at all.
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Waits for the byte of the first paint; false when the program closed
    // the pipe without it (it ended, or was started without the hook) or
    // `limit` passed first.
    bool WaitForFirstPaint(std::chrono::milliseconds limit);

    // Ends the program and returns its wait status.
    int Stop();

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    int status_ = 0;
};

}  // namespace test_support
