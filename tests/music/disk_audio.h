#pragma once

#include "support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Sends SDL's audio output to a file through its "disk" driver, so a test
// hears exactly what the player produced. Restores the driver choice when it
// goes.
class DiskAudio {
public:
    DiskAudio();
    ~DiskAudio();
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    std::uintmax_t Bytes() const;
    std::vector<std::int16_t> Samples() const;
    // Waits until the file holds at least `bytes`; false on timeout.
    bool WaitForBytes(std::uintmax_t bytes,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    TempDir dir_;
    std::string path_;
};

// Selects an audio driver by name for the object's lifetime.
class AudioDriver {
public:
    explicit AudioDriver(const char* name);
    ~AudioDriver();
    AudioDriver(const AudioDriver&) = delete;
    AudioDriver& operator=(const AudioDriver&) = delete;
};

// SDL's playback threads alive in this process, found by the name SDL gives
// them ("SDLAudioP<id>"). A new thread names itself a moment after it starts,
// so this waits up to a second for the count to reach `expected`; a stopped
// thread has already been joined and never needs the wait.
int AudioThreads(int expected = 0);

// Bytes of 16-bit stereo output at 48 kHz in `seconds`.
constexpr std::uintmax_t AudioBytes(double seconds)
{
    return static_cast<std::uintmax_t>(seconds * 48000) * 4;
}

bool Silent(const std::vector<std::int16_t>& samples);

}  // namespace test_support
