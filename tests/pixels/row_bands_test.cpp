/*
 * Tests ForEachRowBand, which splits an image's rows into bands and calls a callback once per
 * band, and BandEnd, which gives where each band stops. Bands() records every callback with its
 * thread under a mutex, because bands may run at the same time on different threads, and
 * ExpectEveryRowOnce checks that the recorded bands tile the height exactly. The tests show that
 * images below kRowBandMinBytes run as a single band on the caller's thread, that larger ones use
 * a second thread, and that ForEachRowBand returns only after every band has finished.
 */
#include "pixels/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using pixels::ForEachRowBand;
using pixels::kRowBandMinBytes;

struct Band {
    unsigned first;
    unsigned last;
    std::thread::id thread;
};

// maxBands defaults to 2, the most bands any test here expects from a default call; the callback
// takes the lock because it can run on two threads at once.
std::vector<Band> Bands(unsigned height, std::uint64_t bytes, unsigned maxBands = 2)
{
    std::mutex lock;
    std::vector<Band> bands;
    ForEachRowBand(
        height, bytes,
        [&](unsigned first, unsigned last) {
            std::lock_guard guard(lock);
            bands.push_back({first, last, std::this_thread::get_id()});
        },
        maxBands);
    return bands;
}

// Every row exactly once, whatever the split.
void ExpectEveryRowOnce(const std::vector<Band>& bands, unsigned height)
{
    std::vector<int> seen(height, 0);
    for (const Band& band : bands) {
        // An empty or reversed band fails here, even though it would add nothing to seen.
        EXPECT_LT(band.first, band.last);
        // Rows at or past the height are not counted, so seen is never indexed outside its range.
        for (unsigned y = band.first; y < band.last && y < height; ++y) ++seen[y];
    }
    for (unsigned y = 0; y < height; ++y) {
        EXPECT_EQ(seen[y], 1) << "row " << y;
    }
}

TEST(RowBands, CoverEveryRowOnceForEverySize)
{
    struct Case {
        unsigned height;
        std::uint64_t bytes;
        unsigned maxBands;
    };
    // The sizes include heights of 1 to 3 rows, an odd height split three ways, a tiny byte count,
    // and one byte under the threshold; each must still give every row exactly once.
    for (const Case c :
         {Case{1, kRowBandMinBytes, 2}, Case{2, kRowBandMinBytes, 2}, Case{3, kRowBandMinBytes, 2},
          Case{1000, kRowBandMinBytes * 8, 2}, Case{1001, kRowBandMinBytes, 3}, Case{7, 100, 2},
          Case{4000, kRowBandMinBytes - 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.height) + " rows, " + std::to_string(c.bytes) + " bytes");
        ExpectEveryRowOnce(Bands(c.height, c.bytes, c.maxBands), c.height);
    }
}

TEST(RowBands, SmallImagesStayOnTheCallersThread)
{
    const std::vector<Band> bands = Bands(4000, kRowBandMinBytes - 1);
    // One byte under kRowBandMinBytes must give a single band, even for 4000 rows.
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].thread, std::this_thread::get_id());
}

TEST(RowBands, LargeImagesUseASecondThreadAndReturnWhenBothAreDone)
{
    // With one core a second band thread cannot be counted on, so the test is skipped rather than
    // failed.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
    std::mutex lock;
    std::condition_variable bothStarted;
    int started = 0;
    std::atomic<int> finished{0};
    std::set<std::thread::id> threads;
    ForEachRowBand(4000, kRowBandMinBytes, [&](unsigned, unsigned) {
        {
            // Each band waits for the other to start, so that neither thread
            // can take both; then finishes late, which the caller must wait
            // for.
            std::unique_lock guard(lock);
            threads.insert(std::this_thread::get_id());
            ++started;
            bothStarted.notify_all();
            // The ten-second limit keeps a run that never starts a second band from hanging; the
            // wait then ends unmet, and the thread count below fails instead.
            bothStarted.wait_for(guard, std::chrono::seconds(10), [&] { return started == 2; });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
    });
    // Each band sleeps 20 ms before counting itself, so 2 here shows the call waited for both
    // bands to finish.
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(threads.size(), 2u);
    // One of the two threads must be the caller's own.
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

TEST(RowBands, NothingForAnEmptyImage)
{
    // A height of zero gives no callback at all, however many bytes are passed.
    EXPECT_TRUE(Bands(0, kRowBandMinBytes * 4).empty());
}

TEST(RowBands, BandEndsSplitEvenlyAndEndAtTheHeight)
{
    EXPECT_EQ(pixels::BandEnd(4000, 2, 0), 2000u);
    EXPECT_EQ(pixels::BandEnd(4000, 2, 1), 4000u);
    // 7 rows in 2 bands: the first band ends at row 3, leaving 4 rows for the second.
    EXPECT_EQ(pixels::BandEnd(7, 2, 0), 3u);
    EXPECT_EQ(pixels::BandEnd(7, 3, 2), 7u);
    // No overflow for the tallest images the library makes.
    EXPECT_EQ(pixels::BandEnd(4000000000u, 2, 1), 4000000000u);
}

}  // namespace
