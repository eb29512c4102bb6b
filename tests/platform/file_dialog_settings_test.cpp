/*
 * Tests QtNameFilters, which turns a string of description|patterns pairs into Qt name filters of
 * the form "description (patterns)", with the semicolons between patterns made into spaces.
 */
#include "platform/file_dialog_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(QtNameFilters, TurnsPipePairsIntoQtFilters)
{
    const QStringList filters = platform::QtNameFilters(
        QStringLiteral("All supported formats|*.;*.bmp;*.jpg|BMP位图文件|*.bmp"));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0], QStringLiteral("All supported formats (*. *.bmp *.jpg)"));
    EXPECT_EQ(filters[1], QStringLiteral("BMP位图文件 (*.bmp)"));
}

TEST(QtNameFilters, IgnoresTheTrailingSeparatorOfSaveFilters)
{
    const QStringList filters =
        platform::QtNameFilters(QStringLiteral("JPEG (JPG)|*.jpg|JPEG (JPEG)|*.jpeg|"));
    // The trailing "|" yields no empty filter, and parentheses already in a description are kept
    // as they are.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("JPEG (JPG) (*.jpg)"),
                                    QStringLiteral("JPEG (JPEG) (*.jpeg)")}));
}

}  // namespace
