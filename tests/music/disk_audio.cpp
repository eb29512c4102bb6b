/*
 * Test helpers that steer SDL's audio output through environment variables and read back what was
 * played. DiskAudio points the disk driver at a file in its own temporary directory for its
 * lifetime, and Bytes, Samples and WaitForBytes read that file while playback may still be writing
 * it. AudioDriver picks any driver by name, and AudioThreads polls /proc for SDL playback threads.
 * Both classes set the variables in their constructors, so they must exist before the player opens
 * its device, and their destructors remove the variables.
 */
#include "music/disk_audio.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace test_support {

// dir_ is declared before path_, so the directory exists by the time path_ is built from it.
DiskAudio::DiskAudio() : path_(dir_.File("output.raw"))
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
}

DiskAudio::~DiskAudio()
{
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

std::uintmax_t DiskAudio::Bytes() const
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    // A file that does not exist yet, because nothing has played, reads as 0 bytes instead of
    // throwing.
    return error ? 0 : size;
}

std::vector<std::int16_t> DiskAudio::Samples() const
{
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::int16_t> samples(Bytes() / sizeof(std::int16_t));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    // The file can grow or shrink between the size check and the read, so the vector is trimmed to
    // the whole samples actually read, and an odd trailing byte is dropped.
    samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t));
    return samples;
}

bool DiskAudio::WaitForBytes(std::uintmax_t bytes, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Bytes() < bytes) {
        // The deadline is checked before each 10 ms sleep, so the last poll can land up to 10 ms
        // past the timeout.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

AudioDriver::AudioDriver(const char* name)
{
    setenv("SDL_AUDIODRIVER", name, 1);
}

AudioDriver::~AudioDriver()
{
    unsetenv("SDL_AUDIODRIVER");
}

namespace {

int CountAudioThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // rfind at position 0 tests for the prefix only; a task whose comm cannot be read is not
        // counted.
        if (std::getline(comm, name) && name.rfind("SDLAudioP", 0) == 0) ++count;
    }
    return count;
}

}  // namespace

int AudioThreads(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int count = CountAudioThreads();
    // The last count is returned even if it never reached expected, so the caller's EXPECT_EQ
    // reports the actual number.
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = CountAudioThreads();
    }
    return count;
}

bool Silent(const std::vector<std::int16_t>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

}  // namespace test_support
