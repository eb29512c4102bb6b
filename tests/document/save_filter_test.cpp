/*
 * Checks the file-type filter built for the save dialog from FreeImage's format list.
 * SaveFilterFrom is tested on small handmade lists for entry order, upper-casing, empty extensions
 * and the closing bar. The two SaveFilter tests rebuild the expected entries from FreeImage itself
 * and check known entries that must or must not appear. Entries splits a filter back into its
 * description and pattern pairs so they can be compared one by one.
 */
#include "document/free_utils.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using free_utils::FormatNames;

struct FilterCase {
    const char* name;
    std::vector<FormatNames> formats;
    std::string expected;
};

class SaveFilterFromTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SaveFilterFromTest, OneEntryPerExtensionEveryPieceEndedByBar)
{
    // Each extension gets "description (EXT)|*.ext|"; for example "a,bb" gives two entries, A then
    // BB.
    EXPECT_EQ(free_utils::SaveFilterFrom(GetParam().formats), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFilterFromTest,
    ::testing::Values(
        FilterCase{"TwoExtensionsInListOrder", {{"D", "a,bb"}}, "D (A)|*.a|D (BB)|*.bb|"},
        FilterCase{"OneExtension",
                   {{"Portable Network Graphics", "png"}},
                   "Portable Network Graphics (PNG)|*.png|"},
        FilterCase{"EmptyListGivesOneEmptyEntry", {{"X", ""}}, "X ()|*.|"},
        FilterCase{"TrailingCommaGivesEmptyLastEntry", {{"X", "a,"}}, "X (A)|*.a|X ()|*.|"},
        FilterCase{"OnlyAsciiLettersRaised", {{"M", "j2k-x9"}}, "M (J2K-X9)|*.j2k-x9|"},
        FilterCase{"FormatsInGivenOrder", {{"B", "b"}, {"A", "a"}}, "B (B)|*.b|A (A)|*.a|"},
        FilterCase{"NoFormats", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Expects a filter made of complete "text|pattern|" pairs. For "D (A)|*.a|" the bars are at 5 and
// 9, giving the pair ("D (A)", "*.a"), and the next search starts at 10, the end of the string.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& filter)
{
    std::vector<std::pair<std::string, std::string>> result;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t bar1 = filter.find('|', start);
        const std::size_t bar2 = filter.find('|', bar1 + 1);
        result.emplace_back(filter.substr(start, bar1 - start),
                            filter.substr(bar1 + 1, bar2 - bar1 - 1));
        start = bar2 + 1;
    }
    return result;
}

TEST(SaveFilter, ListsEveryExtensionOfEveryWritableFormatUpToXpm)
{
    const std::string filter = free_utils::SaveFilter();
    ASSERT_FALSE(filter.empty());
    EXPECT_EQ(filter.back(), '|');

    std::vector<std::pair<std::string, std::string>> expected;
    // Walks the format numbers from BMP up to and including XPM, skipping those FreeImage cannot
    // write; formats numbered after XPM are left out.
    for (int fif = FIF_BMP; fif <= FIF_XPM; ++fif) {
        const auto format = FREE_IMAGE_FORMAT(fif);
        if (!FreeImage_FIFSupportsWriting(format)) continue;
        std::string list = FreeImage_GetFIFExtensionList(format);
        std::size_t start = 0;
        // Cuts the list at each comma; the piece after the last comma is added after the loop, and
        // a list with no comma gives one entry.
        for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
            expected.emplace_back(FreeImage_GetFIFDescription(format),
                                  list.substr(start, comma - start));
        expected.emplace_back(FreeImage_GetFIFDescription(format), list.substr(start));
    }
    const auto listed = Entries(filter);
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        std::string upper = expected[i].second;
        // The cast to unsigned char keeps toupper defined for bytes above 127.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(listed[i].first, expected[i].first + " (" + upper + ")");
        EXPECT_EQ(listed[i].second, "*." + expected[i].second);
    }
}

TEST(SaveFilter, KnownEntriesPresentAndUnwritableOrLaterFormatsAbsent)
{
    const std::string filter = free_utils::SaveFilter();
    // rfind from position 0 finds the text only at the very start, so this checks that BMP is the
    // first entry.
    EXPECT_EQ(filter.rfind("Windows or OS/2 Bitmap (BMP)|*.bmp|", 0), 0u);
    EXPECT_NE(filter.find("|JPEG - JFIF Compliant (JPG)|*.jpg|JPEG - JFIF Compliant (JIF)|*.jif|"),
              std::string::npos);
    EXPECT_NE(filter.find("|Portable Network Graphics (PNG)|*.png|"), std::string::npos);
    // Formats FreeImage cannot write, or that are numbered after XPM, must have no pattern in the
    // filter.
    for (const char* absent : {"*.pcx|", "*.koa|", "*.ras|", "*.gif|", "*.webp|", "*.exr|"})
        EXPECT_EQ(filter.find(absent), std::string::npos) << absent;
}

}  // namespace
