// The pixel pipe: a large image's lines, sent down a pipe by the helper,
// land where the bitmap keeps them, and the bitmap rebuilt around them from
// its record is the one sent; whatever else comes down the pipe leaves no
// pixels to take.
#include "support/bitmap_compare.h"
#include "isolation/bitmap_wire.h"
#include "isolation/pixel_pipe.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using isolation::PixelLanding;
using test_support::MakeColour;
using test_support::Rgb;

constexpr std::uint64_t kBound = std::uint64_t(1) << 30;

struct Pipe {
    Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int fd : ends)
            if (fd >= 0) close(fd);
    }
    int TakeReadEnd() { return std::exchange(ends[0], -1); }
    void CloseWriteEnd()
    {
        close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

struct MemoryFile {
    MemoryFile() : fd(memfd_create("pixel-pipe-test", MFD_CLOEXEC)) {}
    ~MemoryFile() { close(fd); }
    int fd;
};

// Sends `send` down a fresh pipe into a landing and stops it once the
// sender is done; the landing then holds what came.
void Land(PixelLanding& landing, const std::function<void(int)>& send, std::uint64_t bound = kBound)
{
    Pipe pipe;
    landing.Start(pipe.TakeReadEnd(), bound);
    std::thread sender([&] {
        send(pipe.ends[1]);
        pipe.CloseWriteEnd();
    });
    sender.join();
    landing.Stop();
}

pixels::BitmapPtr Rebuilt(FIBITMAP* original, PixelLanding& landing)
{
    MemoryFile record;
    EXPECT_TRUE(isolation::WriteBitmap(record.fd, original, true));
    return isolation::ReadBitmap(record.fd, kBound, {}, [&](std::uint32_t height, std::uint32_t pitch) {
        return landing.Take(height, pitch);
    });
}

TEST(PixelPipe, TheBitmapRebuiltAroundItsLinesIsTheOneSent)
{
    struct Case {
        const char* what;
        pixels::BitmapPtr bitmap;
    };
    const auto colour = [](unsigned x, unsigned y) { return Rgb(x * 7, y * 3, (x ^ y) * 5, x + y); };
    Case cases[] = {
        // Many times the pipe's capacity, more lines than one call moves.
        {"24 bits, 1000 x 700", MakeColour(1000, 700, 24, colour)},
        {"24 bits with padded lines", MakeColour(41, 300, 24, colour)},
        {"32 bits", MakeColour(333, 301, 32, colour)},
        {"8-bit grey", test_support::MakeGrey8(401, 257, [](unsigned x, unsigned y) { return x ^ y; })},
        {"one line", MakeColour(5, 1, 24, colour)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FIBITMAP* original = c.bitmap.get();
        FreeImage_SetDotsPerMeterX(original, 3780);
        PixelLanding landing;
        Land(landing, [&](int fd) { EXPECT_TRUE(isolation::SendScanLines(fd, original)); });
        const pixels::BitmapPtr copy = Rebuilt(original, landing);
        ASSERT_TRUE(copy);
        test_support::ExpectSameBitmap(original, copy.get());
        // Freed with the bitmap (the sanitizers see a double free or a use after it).
        std::memset(FreeImage_GetBits(copy.get()), 0, FreeImage_GetPitch(copy.get()));
    }
}

// A line's padding that is not zero is kept too: such a bitmap's pixels go
// into memory of the library's own, whose copies keep the padding.
TEST(PixelPipe, LinesWithSomethingInTheirPaddingKeepIt)
{
    const pixels::BitmapPtr original =
        MakeColour(41, 50, 24, [](unsigned x, unsigned y) { return Rgb(x, y, 9); });
    const unsigned line = 41 * 3, pitch = FreeImage_GetPitch(original.get());
    ASSERT_GT(pitch, line);
    for (unsigned y = 0; y < 50; ++y) FreeImage_GetScanLine(original.get(), int(y))[line] = BYTE(y + 1);
    PixelLanding landing;
    Land(landing, [&](int fd) { EXPECT_TRUE(isolation::SendScanLines(fd, original.get())); });
    const pixels::BitmapPtr copy = Rebuilt(original.get(), landing);
    ASSERT_TRUE(copy);
    for (unsigned y = 0; y < 50; ++y)
        ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(copy.get(), int(y)),
                              FreeImage_GetScanLine(original.get(), int(y)), pitch),
                  0)
            << "line " << y;
}

// What a helper may send instead: none of it gives pixels, and a record
// that says its pixels came down the pipe is then refused.
TEST(PixelPipe, AnythingButAWholeStreamLeavesNoPixels)
{
    const pixels::BitmapPtr original =
        MakeColour(100, 80, 24, [](unsigned x, unsigned y) { return Rgb(x, y, x + y); });
    FIBITMAP* dib = original.get();
    const std::uint32_t height = 80, pitch = FreeImage_GetPitch(dib);
    const auto header = [&](std::uint32_t magic, std::uint32_t h, std::uint32_t p, std::uint32_t spare) {
        return std::vector<std::uint32_t>{magic, h, p, spare};
    };
    const auto raw = [](std::vector<std::uint32_t> words, std::size_t lineBytes) {
        return [=](int fd) {
            std::vector<std::byte> bytes(words.size() * 4 + lineBytes, std::byte{7});
            std::memcpy(bytes.data(), words.data(), words.size() * 4);
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        };
    };
    constexpr std::uint32_t kMagic = 0x50585044;
    struct Case {
        const char* what;
        std::function<void(int)> send;
        std::uint64_t bound;
    };
    const Case cases[] = {
        {"nothing", [](int) {}, kBound},
        {"a header cut short", raw({kMagic, height}, 0), kBound},
        {"another magic number", raw(header(kMagic + 1, height, pitch, 0), height * pitch), kBound},
        {"no lines", raw(header(kMagic, 0, pitch, 0), 0), kBound},
        {"empty lines", raw(header(kMagic, height, 0, 0), 0), kBound},
        {"a word it does not know", raw(header(kMagic, height, pitch, 1), height * pitch), kBound},
        {"lines cut short", raw(header(kMagic, height, pitch, 0), height * pitch - 1), kBound},
        {"more than the bound", raw(header(kMagic, height, pitch, 0), height * pitch),
         std::uint64_t(height) * pitch - 1},
        {"lines of another shape", raw(header(kMagic, height / 2, pitch * 2, 0), height * pitch),
         kBound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelLanding landing;
        Land(landing, c.send, c.bound);
        EXPECT_FALSE(Rebuilt(dib, landing));
    }
    // The same bytes as a whole stream of the record's shape are taken, once.
    PixelLanding landing;
    Land(landing, raw(header(kMagic, height, pitch, 0), height * pitch), kBound);
    EXPECT_FALSE(landing.Take(height, pitch + 4));
    EXPECT_TRUE(landing.Take(height, pitch));
    EXPECT_FALSE(landing.Take(height, pitch));
}

// A helper that stops sending but keeps its end open (stopped, or hostile)
// cannot hold the program: stopping the landing ends its wait.
TEST(PixelPipe, StoppingEndsTheWaitForLinesThatDoNotCome)
{
    Pipe pipe;
    PixelLanding landing;
    landing.Start(pipe.TakeReadEnd(), kBound);
    const std::uint32_t words[4] = {0x50585044, 100, 400, 0};
    ASSERT_EQ(write(pipe.ends[1], words, sizeof words), ssize_t(sizeof words));
    const std::vector<char> some(400 * 10, 'x');
    ASSERT_EQ(write(pipe.ends[1], some.data(), some.size()), ssize_t(some.size()));
    landing.Stop();
    EXPECT_FALSE(landing.Take(100, 400));
}

// The last lines may still be in the pipe when the helper says it is done:
// a stop then still takes them.
TEST(PixelPipe, LinesStillInThePipeAtTheStopAreTaken)
{
    for (int round = 0; round < 20; ++round) {
        Pipe pipe;
        PixelLanding landing;
        const pixels::BitmapPtr original =
            MakeColour(64, 64, 24, [](unsigned x, unsigned y) { return Rgb(x, y, 1); });
        // All of it fits in the pipe: sent before the landing reads a byte.
        ASSERT_TRUE(isolation::SendScanLines(pipe.ends[1], original.get()));
        landing.Start(pipe.TakeReadEnd(), kBound);
        landing.Stop();
        ASSERT_TRUE(landing.Take(64, FreeImage_GetPitch(original.get()))) << "round " << round;
    }
}

}  // namespace
