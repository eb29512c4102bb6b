/*
 * Tests FeedPipe, which writes a list of iovec pieces into a pipe's non-blocking write end before
 * a deadline. Each test makes a fresh Pipe and the same Pieces, points iovecs into them with
 * Vectors, and meets one kind of reader: one that drains slowly, one that closes its end after one
 * read, or none at all. SigpipeHeldOrPending then checks that no SIGPIPE was left behind.
 */
#include "isolation/pipe_feed.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// The pipe takes references to the sender's memory, so FeedPipe must not
// return while the reader still has bytes to take; a reader that goes or
// stalls ends it without a signal.
namespace {

using namespace std::chrono_literals;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
            // Only the write end is non-blocking; the reader thread's reads still wait until bytes
            // come or the write end closes.
            fcntl(write, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe()
    {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
};

// Pieces of several sizes, one of them larger than a pipe holds.
std::vector<std::string> Pieces()
{
    std::vector<std::string> pieces;
    // Sizes 1, 4095, 3 MiB and 17; each byte is i * 7 + size, truncated to char, so bytes out of
    // order or from the wrong piece fail the comparison.
    for (std::size_t size : {std::size_t(1), std::size_t(4095), std::size_t(3) << 20, std::size_t(17)}) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i) piece[i] = char(i * 7 + size);
        pieces.push_back(piece);
    }
    return pieces;
}

std::vector<iovec> Vectors(std::vector<std::string>& pieces)
{
    std::vector<iovec> vectors;
    // The iovecs point into the strings, so the pieces must outlive the call and must not be
    // resized.
    for (std::string& piece : pieces) vectors.push_back({piece.data(), piece.size()});
    return vectors;
}

bool SigpipeHeldOrPending()
{
    sigset_t pending, blocked;
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    // A blocked SIGPIPE counts as a failure too, since blocking it could hide a signal that was
    // raised.
    return sigismember(&pending, SIGPIPE) || sigismember(&blocked, SIGPIPE);
}

TEST(FeedPipe, ReturnsOnlyOnceASlowReaderHasTakenEveryByteInOrder)
{
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    std::vector<std::string> pieces = Pieces();
    std::string expected;
    for (const std::string& piece : pieces) expected += piece;
    std::string received;
    std::atomic<std::size_t> taken{0};
    constexpr std::size_t kReadSize = 65536;
    std::thread reader([&] {
        char buffer[kReadSize];
        for (;;) {
            std::this_thread::sleep_for(1ms);
            const ssize_t got = ::read(pipe.read, buffer, sizeof buffer);
            // Zero comes once the write end is closed after FeedPipe returns, which ends the
            // thread.
            if (got <= 0) break;
            received.append(buffer, std::size_t(got));
            taken += std::size_t(got);
        }
    });
    const bool fed =
        isolation::FeedPipe(pipe.write, Vectors(pieces), std::chrono::steady_clock::now() + 30s);
    int leftInPipe = -1;
    // The bytes still unread in the pipe when FeedPipe returned; zero means the reader had taken
    // everything.
    ioctl(pipe.read, FIONREAD, &leftInPipe);
    const std::size_t takenWhenFed = taken;
    close(pipe.write);
    // Marked closed so the destructor does not close it again.
    pipe.write = -1;
    reader.join();
    EXPECT_TRUE(fed);
    EXPECT_EQ(leftInPipe, 0) << "returned while the pipe still held bytes";
    // Every byte was read by then; the reader's last read may not be
    // counted yet.
    EXPECT_GE(takenWhenFed + kReadSize, expected.size());
    EXPECT_TRUE(received == expected);
}

TEST(FeedPipe, FailsWithoutASignalWhenTheReaderGoes)
{
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    std::vector<std::string> pieces = Pieces();
    std::thread reader([&] {
        char buffer[4096];
        ASSERT_GT(::read(pipe.read, buffer, sizeof buffer), 0);
        // After one read the reader is gone, so later writes meet a pipe with no reader.
        close(pipe.read);
        pipe.read = -1;
    });
    const bool fed =
        isolation::FeedPipe(pipe.write, Vectors(pieces), std::chrono::steady_clock::now() + 30s);
    reader.join();
    EXPECT_FALSE(fed);
    EXPECT_FALSE(SigpipeHeldOrPending());
}

TEST(FeedPipe, FailsAtTheDeadlineWhenTheReaderStalls)
{
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    std::vector<std::string> pieces = Pieces();
    const auto start = std::chrono::steady_clock::now();
    // No thread reads, and the 3 MiB piece cannot fit in the pipe, so only the deadline can end
    // the call.
    EXPECT_FALSE(isolation::FeedPipe(pipe.write, Vectors(pieces), start + 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_FALSE(SigpipeHeldOrPending());
}

}  // namespace
