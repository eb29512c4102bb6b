#include "platform/module_player.h"

#include "about_module_data.h"
#include "music/disk_audio.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::kXmMemory;
using platform::PlayModule;
using platform::StopModule;
using test_support::AudioBytes;
using test_support::AudioThreads;

// What libxmp renders from the module's first row, in the player's format.
std::vector<std::int16_t> Reference(std::size_t samples)
{
    xmp_context context = xmp_create_context();
    std::vector<std::int16_t> out(samples);
    EXPECT_EQ(xmp_load_module_from_memory(context, AboutModuleData, AboutModuleDataSize), 0);
    EXPECT_EQ(xmp_start_player(context, 48000, 0), 0);
    EXPECT_EQ(xmp_play_buffer(context, out.data(), static_cast<int>(out.size() * 2), 0), 0);
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return out;
}

// A copy on the heap of exactly `size` bytes, so that AddressSanitizer flags
// any read past the end of the block.
std::unique_ptr<std::uint8_t[]> ExactCopy(std::size_t size)
{
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(copy.get(), AboutModuleData, size);
    return copy;
}

class ModulePlayer : public ::testing::Test {
protected:
    void TearDown() override { StopModule(); }
    test_support::DiskAudio output_;
};

TEST_F(ModulePlayer, PlaysWhileOpenAndStopsDeadOnStopModule)
{
    const auto block = ExactCopy(AboutModuleDataSize);
    ASSERT_NE(PlayModule(block.get(), AboutModuleDataSize, kXmMemory), nullptr);
    EXPECT_EQ(AudioThreads(1), 1);
    ASSERT_TRUE(output_.WaitForBytes(AudioBytes(0.5)));
    EXPECT_FALSE(test_support::Silent(output_.Samples()));

    StopModule();
    EXPECT_EQ(AudioThreads(), 0);
    const std::uintmax_t written = output_.Bytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(output_.Bytes(), written);

    StopModule();  // again, with nothing playing
    EXPECT_EQ(AudioThreads(), 0);
}

// The output file is the real device output: sample for sample what libxmp
// renders from the first row on, after a restart as well. A first playback
// left running would write into it too and spoil the comparison.
TEST_F(ModulePlayer, EachStartBeginsAtTheTopWithOnePlaybackOnly)
{
    ASSERT_NE(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr);
    ASSERT_TRUE(output_.WaitForBytes(AudioBytes(0.3)));
    ASSERT_NE(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr);
    EXPECT_EQ(AudioThreads(1), 1);
    ASSERT_TRUE(output_.WaitForBytes(AudioBytes(0.6)));
    StopModule();

    // SDL's thread may write a little silence before the callback first
    // runs; from the first sound on, the output must be the render exactly.
    const std::vector<std::int16_t> heard = output_.Samples();
    ASSERT_GE(heard.size(), AudioBytes(0.6) / 2);
    // Longer by the most silence allowed, so both starts fit.
    const std::vector<std::int16_t> reference = Reference(heard.size() + AudioBytes(0.1) / 2);
    const auto sound = [](const std::vector<std::int16_t>& v) {
        return std::size_t(std::find_if(v.begin(), v.end(), [](std::int16_t s) { return s != 0; }) -
                           v.begin());
    };
    const std::size_t heardStart = sound(heard), referenceStart = sound(reference);
    ASSERT_LT(heardStart, AudioBytes(0.1) / 2) << "more than 0.1 s of silence before the music";
    ASSERT_LT(referenceStart, AudioBytes(0.1) / 2);
    const std::size_t compared = heard.size() - heardStart;
    ASSERT_GE(compared, AudioBytes(0.4) / 2);
    EXPECT_TRUE(std::equal(heard.begin() + std::ptrdiff_t(heardStart), heard.end(),
                           reference.begin() + std::ptrdiff_t(referenceStart)));
}

TEST_F(ModulePlayer, NullSourceOnlyStops)
{
    ASSERT_NE(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr);
    ASSERT_EQ(AudioThreads(1), 1);
    EXPECT_EQ(PlayModule(nullptr, AboutModuleDataSize, kXmMemory), nullptr);
    EXPECT_EQ(AudioThreads(), 0);
}

TEST_F(ModulePlayer, RefusesWhatItCannotPlayAndHoldsNothing)
{
    struct Case {
        const char* what;
        std::uint32_t size;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"headers only", 400, kXmMemory},
        {"signature only", 17, kXmMemory},
        {"empty block", 0, kXmMemory},
        {"a file name", AboutModuleDataSize, 2},
        {"a resource", AboutModuleDataSize, 0},
        {"stop at the end", AboutModuleDataSize, kXmMemory | 8},
        {"start paused", AboutModuleDataSize, kXmMemory | 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr);
        ASSERT_EQ(AudioThreads(1), 1);
        const auto block = ExactCopy(std::max<std::uint32_t>(c.size, 1));
        EXPECT_EQ(PlayModule(block.get(), c.size, c.flags), nullptr);
        EXPECT_EQ(AudioThreads(), 0);
    }
}

TEST_F(ModulePlayer, NoAudioDeviceMeansNullAndTheNextStartStillWorks)
{
    {
        test_support::AudioDriver missing("no-such-driver");
        EXPECT_EQ(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr);
        EXPECT_EQ(AudioThreads(), 0);
    }
    test_support::DiskAudio output;
    EXPECT_NE(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr);
    EXPECT_EQ(AudioThreads(1), 1);
}

TEST_F(ModulePlayer, HundredStartsAndStopsLeaveNothingBehind)
{
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_NE(PlayModule(AboutModuleData, AboutModuleDataSize, kXmMemory), nullptr) << cycle;
        StopModule();
    }
    EXPECT_EQ(AudioThreads(), 0);
}

}  // namespace
