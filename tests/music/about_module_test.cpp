#include "about_module_data.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

unsigned U16(std::size_t offset)
{
    return AboutModuleData[offset] | AboutModuleData[offset + 1] << 8;
}

TEST(AboutModule, IsTheComposedModuleByteForByte)
{
    std::ifstream in(DIPBENCH_ABOUT_TUNE, std::ios::binary);
    const std::vector<char> composed{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    ASSERT_EQ(composed.size(), AboutModuleDataSize);
    EXPECT_TRUE(std::equal(composed.begin(), composed.end(), AboutModuleData,
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

std::size_t U32(std::size_t offset)
{
    return U16(offset) | std::size_t(U16(offset + 2)) << 16;
}

// The embedded bytes are one whole module: walking its patterns, instruments
// and samples by the sizes each part declares ends exactly at the last byte.
// A module cut short or with bytes after it fails, as would a part whose
// declared size does not match what follows it.
TEST(AboutModule, PartsAddUpToTheEmbeddedBytesExactly)
{
    std::size_t at = 60 + U32(60);  // the header's size counts from offset 60
    for (unsigned pattern = 0; pattern < U16(70); ++pattern) {
        ASSERT_LE(at + 9, AboutModuleDataSize) << "pattern " << pattern;
        EXPECT_GT(U16(at + 5), 0u) << "pattern " << pattern << " has no rows";
        at += U32(at) + U16(at + 7);  // pattern header, then its packed rows
    }
    ASSERT_GT(U16(72), 0u);
    for (unsigned instrument = 0; instrument < U16(72); ++instrument) {
        ASSERT_LE(at + 33, AboutModuleDataSize) << "instrument " << instrument;
        const unsigned samples = U16(at + 27);
        const std::size_t sampleHeaderSize = samples > 0 ? U32(at + 29) : 0;
        at += U32(at);
        std::size_t sampleBytes = 0;
        for (unsigned sample = 0; sample < samples; ++sample, at += sampleHeaderSize) {
            ASSERT_LE(at + 4, AboutModuleDataSize)
                << "instrument " << instrument << " sample " << sample;
            sampleBytes += U32(at);
        }
        at += sampleBytes;
    }
    EXPECT_EQ(at, AboutModuleDataSize);
}

TEST(AboutModule, HeaderIsFastTracker2Format)
{
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(AboutModuleData), 17), "Extended Module: ");
    EXPECT_EQ(AboutModuleData[37], 0x1A);
    EXPECT_EQ(U16(58), 0x0104u);
    EXPECT_EQ(U16(60), 276u);
    const unsigned length = U16(64);
    const unsigned restart = U16(66);
    EXPECT_GT(restart, 0u);
    EXPECT_LT(restart, length);
    EXPECT_EQ(U16(68), 8u);      // channels
    EXPECT_EQ(U16(74) & 1, 1u);  // linear frequency table
    EXPECT_LT(U16(76), 32u);     // speed
    EXPECT_GE(U16(78), 32u);     // BPM
    EXPECT_LE(U16(78), 255u);
}

class AboutModuleInLibxmp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(xmp_load_module_from_memory(context_, AboutModuleData, AboutModuleDataSize), 0);
        xmp_get_module_info(context_, &info_);
        ASSERT_EQ(xmp_start_player(context_, 48000, 0), 0);
    }
    void TearDown() override
    {
        xmp_end_player(context_);
        xmp_release_module(context_);
        xmp_free_context(context_);
    }
    xmp_frame_info NextFrame()
    {
        EXPECT_EQ(xmp_play_frame(context_), 0);
        xmp_frame_info frame;
        xmp_get_frame_info(context_, &frame);
        return frame;
    }

    xmp_context context_ = xmp_create_context();
    xmp_module_info info_{};
};

TEST_F(AboutModuleInLibxmp, ReadsTheHeaderAsWritten)
{
    EXPECT_EQ(info_.mod->chn, 8);
    EXPECT_EQ(info_.mod->len, static_cast<int>(U16(64)));
    // libxmp would quietly turn a restart position outside the song into 0.
    EXPECT_EQ(info_.mod->rst, static_cast<int>(U16(66)));
    EXPECT_EQ(info_.mod->ins, static_cast<int>(U16(72)));
}

// Plays the song through in order, every channel taking part, then goes on
// at the restart position rather than at the top.
TEST_F(AboutModuleInLibxmp, LoopsForEverFromTheRestartPosition)
{
    std::vector<int> positions;
    std::set<int> soundingChannels;
    xmp_frame_info frame = NextFrame();
    while (frame.loop_count == 0) {
        if (positions.empty() || positions.back() != frame.pos) positions.push_back(frame.pos);
        for (int channel = 0; channel < 8; ++channel)
            if (frame.channel_info[channel].volume > 0) soundingChannels.insert(channel);
        frame = NextFrame();
    }
    std::vector<int> inOrder(info_.mod->len);
    for (int i = 0; i < info_.mod->len; ++i) inOrder[i] = i;
    EXPECT_EQ(positions, inOrder);
    EXPECT_EQ(soundingChannels.size(), 8u);
    EXPECT_EQ(frame.pos, info_.mod->rst);
    EXPECT_EQ(frame.row, 0);
}

}  // namespace
