/*
 * Tests the free_utils helpers that build file-dialog filter strings from FreeImage format data.
 * They cover per-format extension masks, the combined mask, one description-and-mask entry per
 * format, and the full open filter, whose first entry is the combined one.
 */
#include "document/free_utils.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

TEST(free_utils, ExtensionMaskReplacesCommas)
{
    // The library's comma list becomes semicolon-separated *. patterns. FIF_UNKNOWN has no
    // extensions, so only the bare pattern prefix is left.
    EXPECT_EQ(free_utils::ExtensionMask(FIF_JPEG), "*.jpg;*.jif;*.jpeg;*.jpe");
    EXPECT_EQ(free_utils::ExtensionMask(FIF_BMP), "*.bmp");
    EXPECT_EQ(free_utils::ExtensionMask(FIF_UNKNOWN), "*.");
}

TEST(free_utils, CombinedMaskStartsWithTheUnknownFormatTwice)
{
    const std::string mask = free_utils::CombinedMask();
    // rfind at position 0 tests for a prefix. The unknown format's empty pattern appears twice
    // before the bitmap mask.
    EXPECT_EQ(mask.rfind("*.;*.;*.bmp;*.ico;*.jpg;*.jif;", 0), 0u) << mask;
    EXPECT_TRUE(mask.ends_with(";*.xpm")) << mask;
    EXPECT_EQ(mask.find("gif"), std::string::npos);  // formats above 23 are not listed
}

TEST(free_utils, FilterEntryHasNoSpaceBeforeTheBracket)
{
    // The unknown format gets an empty entry rather than a description and mask.
    EXPECT_EQ(free_utils::FilterEntry(FIF_UNKNOWN), "");
    EXPECT_EQ(free_utils::FilterEntry(FIF_JPEG),
              "JPEG - JFIF Compliant(*.jpg;*.jif;*.jpeg;*.jpe)|*.jpg;*.jif;*.jpeg;*.jpe");
}

TEST(free_utils, OpenFilterListsTwentyFiveEntries)
{
    const QStringList parts = QString::fromStdString(free_utils::OpenFilter()).split(u'|');
    // 50 parts are 25 description and mask pairs: the combined entry plus 24 formats.
    ASSERT_EQ(parts.size(), 50);
    EXPECT_EQ(parts[0], QStringLiteral("All supported formats"));
    // The formats only the helper's other libraries read join the combined
    // entry, and get no entry of their own.
    EXPECT_EQ(parts[1], QString::fromStdString(free_utils::CombinedMask()) +
                            QStringLiteral(";*.heic;*.heif;*.avif;*.jxl"));
    EXPECT_EQ(parts[2], QStringLiteral("Windows or OS/2 Bitmap(*.bmp)"));
    EXPECT_EQ(parts[3], QStringLiteral("*.bmp"));
    // parts[48] is the description of the last pair, whose mask is parts[49].
    EXPECT_EQ(parts[48], QStringLiteral("X11 Pixmap Format(*.xpm)"));
    EXPECT_FALSE(parts.mid(2).join(u'|').contains(QStringLiteral("heic")));
}

}  // namespace
