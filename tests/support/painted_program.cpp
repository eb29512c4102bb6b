/*
 * Starts a program whose environment names, in DIPBENCH_FIRST_PAINT_FD, the inherited write end of
 * a pipe. WaitForFirstPaint waits for one byte on the read end. Stop ends and reaps the child and
 * keeps its wait status.
 */
#include "support/painted_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace test_support {

namespace {

std::string NameOf(const std::string& entry)
{
    // The part before '='; an entry without '=' is all name.
    return entry.substr(0, entry.find('='));
}

}  // namespace

PaintedProgram::PaintedProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, const std::string& output)
{
    int ends[2];
    // O_CLOEXEC keeps both original ends out of the child. If the pipe cannot be made, no process
    // is started.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    // The child's copy of the write end has to survive its exec.
    const int writeEnd = fcntl(ends[1], F_DUPFD, 3);
    close(ends[1]);
    if (writeEnd < 0) return;

    std::vector<std::string> entries = environment;
    entries.push_back("DIPBENCH_FIRST_PAINT_FD=" + std::to_string(writeEnd));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        // The caller's entries and the descriptor variable override inherited ones of the same
        // name.
        for (const std::string& own : entries) replaced = replaced || NameOf(own) == NameOf(*entry);
        if (!replaced) entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    // An entry without '=' still drops the inherited variable above but is not passed on, so
    // "LANG" unsets LANG in the child.
    for (std::string& entry : entries)
        if (entry.find('=') != std::string::npos) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        // Standard output goes to `output`, created or truncated, and standard error becomes a
        // copy of it.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // pid_ is set only when the spawn succeeds; `program` is taken as a path, with no PATH search.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the write end now: its end closes the pipe.
    close(writeEnd);
}

PaintedProgram::~PaintedProgram()
{
    Stop();
    if (readEnd_ >= 0) close(readEnd_);
}

bool PaintedProgram::WaitForFirstPaint(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) return false;
    pollfd watched{readEnd_, POLLIN, 0};
    int ready;
    do ready = poll(&watched, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    // A timeout gives 0. If the child exits without writing, the closed pipe reads 0 bytes, which
    // is also false.
    if (ready <= 0) return false;
    char byte = 0;
    return read(readEnd_, &byte, 1) == 1;
}

int PaintedProgram::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Retries when a signal interrupts the wait. Resetting pid_ lets a second Stop return the
        // stored status without signalling again.
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return status_;
}

}  // namespace test_support
