/*
 * Checks ParallelRows, which hands a callback half-open [begin, end) row ranges called bands, and
 * RowsPerBand, which sizes them. Visits are counted per row because bands may run on several
 * threads at once, and every row must be covered once whatever the count, minimum, nesting or
 * number of callers.
 */
#include "platform/parallel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every row is handed to exactly one band, whatever the split.
TEST(ParallelRows, CoversEveryRowOnce)
{
    struct Case {
        std::size_t count;
        std::size_t minPerBand;
    };
    for (const Case c :
         {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{7, 3}, Case{1000, 1}, Case{1001, 64}, Case{5, 100}}) {
        // The counters are atomic since different bands may increment them concurrently. With zero
        // rows the vector is empty, so any non-empty band would index out of range.
        std::vector<std::atomic<int>> visits(c.count);
        platform::ParallelRows(c.count, c.minPerBand, [&](std::size_t begin, std::size_t end) {
            EXPECT_LE(begin, end);
            for (std::size_t row = begin; row < end; ++row) ++visits[row];
        });
        for (std::size_t row = 0; row < c.count; ++row)
            EXPECT_EQ(visits[row].load(), 1) << "row " << row << " of " << c.count;
    }
}

TEST(ParallelRows, SmallWorkStaysInOneBand)
{
    int bands = 0;
    // Two bands would need at least 12 rows at six each, so all ten rows must arrive as the one
    // band [0, 10). A plain int is enough because a single call is expected.
    platform::ParallelRows(10, 6, [&](std::size_t begin, std::size_t end) {
        ++bands;
        EXPECT_EQ(begin, 0u);
        EXPECT_EQ(end, 10u);
    });
    EXPECT_EQ(bands, 1);
}

// A band's failure reaches the caller, after the other bands have finished.
TEST(ParallelRows, ThrowsWhatABandThrew)
{
    std::atomic<std::size_t> done{0};
    EXPECT_THROW(platform::ParallelRows(1000, 1,
                                        [&](std::size_t begin, std::size_t end) {
                                            if (end == 1000) throw std::runtime_error("last band");
                                            done += end - begin;
                                        }),
                 std::runtime_error);
    // With one band, the throwing band is the only one, so rows finished by other bands can only
    // be expected when more than one runs.
    if (platform::ParallelBands() > 1) {
        EXPECT_GT(done.load(), 0u);
    }
}

// The workers serve one call at a time; a call made from inside a band, or
// from several threads at once, must still finish with every row done once.
TEST(ParallelRows, NestedAndConcurrentCallsFinish)
{
    constexpr std::size_t kOuter = 64, kInner = 1000;
    std::vector<std::atomic<int>> visits(kOuter * kInner);
    const auto nested = [&] {
        platform::ParallelRows(kOuter, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t outer = begin; outer < end; ++outer)
                platform::ParallelRows(kInner, 1, [&](std::size_t first, std::size_t last) {
                    for (std::size_t inner = first; inner < last; ++inner)
                        ++visits[outer * kInner + inner];
                });
        });
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) callers.emplace_back(nested);
    nested();
    for (std::thread& caller : callers) caller.join();
    // Three threads and the main thread each run the whole nested sweep, so every cell is counted
    // four times.
    for (std::size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 4) << "row " << i;
}

TEST(ParallelRows, BandsAreAQuarterMegabyteOfRows)
{
    // A quarter megabyte is 262144 bytes, and 262144 / 18000 is 14.56, floored to 14. A row wider
    // than that still gets one row per band, and a zero width gives all 262144.
    EXPECT_EQ(platform::RowsPerBand(18000), 14u);
    EXPECT_EQ(platform::RowsPerBand(1u << 20), 1u);
    EXPECT_EQ(platform::RowsPerBand(0), std::size_t(1) << 18);
}

}  // namespace
