#include "shell/view_fit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    int w, h, cw, ch;
    QRect image;
    QRect first, second;  // strips left/right or above/below
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch;
}

class FitImageTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitImageTest, GivesTheSizeOffsetAndStrips)
{
    const FitCase& c = GetParam();
    const ViewFit fit = FitImage(c.w, c.h, c.cw, c.ch);
    EXPECT_EQ(fit.image, c.image);
    EXPECT_EQ(fit.strips[0], c.first);
    EXPECT_EQ(fit.strips[1], c.second);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FitImageTest,
    ::testing::Values(
        // Fit to the width: 183 rows above, 184 below.
        FitCase{300, 100, 1000, 700, QRect(0, 183, 1000, 333), QRect(0, 0, 1000, 183),
                QRect(0, 516, 1000, 184)},
        // Fit to the height: 208 columns left, 209 right.
        FitCase{500, 600, 1000, 700, QRect(208, 0, 583, 700), QRect(0, 0, 208, 700),
                QRect(791, 0, 209, 700)},
        // Equal ratios: the double just below 4/3 (16/9) loses a column.
        FitCase{400, 300, 800, 600, QRect(0, 0, 799, 600), QRect(0, 0, 0, 600), QRect(799, 0, 1, 600)},
        FitCase{1920, 1080, 1280, 720, QRect(0, 0, 1279, 720), QRect(0, 0, 0, 720),
                QRect(1279, 0, 1, 720)},
        // An image smaller than the client is enlarged.
        FitCase{10, 10, 40, 20, QRect(10, 0, 20, 20), QRect(0, 0, 10, 20), QRect(30, 0, 10, 20)},
        // Thin images whose fitted side floors to 0 keep one pixel of it.
        FitCase{100, 1, 50, 50, QRect(0, 24, 50, 1), QRect(0, 0, 50, 24), QRect(0, 25, 50, 25)},
        FitCase{1, 100, 50, 50, QRect(24, 0, 1, 50), QRect(0, 0, 24, 50), QRect(25, 0, 25, 50)},
        FitCase{4000, 1, 1000, 700, QRect(0, 349, 1000, 1), QRect(0, 0, 1000, 349),
                QRect(0, 350, 1000, 350)},
        FitCase{1, 3000, 800, 600, QRect(399, 0, 1, 600), QRect(0, 0, 399, 600),
                QRect(400, 0, 400, 600)},
        // Just above the edge, the floor stands: 1000 / 1999 gives 1 row.
        FitCase{1999, 2, 1000, 700, QRect(0, 349, 1000, 1), QRect(0, 0, 1000, 349),
                QRect(0, 350, 1000, 350)}));

TEST(FitImage, AClientWithoutAreaFitsNothing)
{
    for (const QSize client : {QSize(0, 600), QSize(800, 0), QSize(0, 0)}) {
        const ViewFit fit = FitImage(400, 300, client.width(), client.height());
        EXPECT_TRUE(fit.image.isEmpty());
        EXPECT_TRUE(fit.strips[0].isEmpty());
        EXPECT_TRUE(fit.strips[1].isEmpty());
    }
}

}  // namespace
