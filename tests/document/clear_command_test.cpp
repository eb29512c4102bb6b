/*
 * Checks that the clear command, whether or not an image is loaded, drops the bitmap and its
 * display copy, empties the three panels, disables the image menu and marks the histogram invalid,
 * with exactly one repaint and no dialogs. It also checks that the histogram counts, bit depth and
 * resolutions it leaves as they were.
 */
#include "document/clear_command.h"
#include "document/common.h"
#include "support/fake_window.h"
#include "support/test_images.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using test_support::FakeWindow;

struct ClearCase {
    const char* name;
    bool holdsImage;
};

class ClearCommand : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearCommand, EmptiesImagePanelsMenuAndHistogramFlagKeepsOtherFacts)
{
    FakeWindow window;
    // Both cases set the same global facts below, so only the loaded image differs between them.
    if (GetParam().holdsImage) {
        // Transparent, so the view holds a display copy of its own.
        window.bitmap.Replace(test_support::MakeColour(6, 4, 32, [](unsigned x, unsigned) {
            return test_support::Rgb(10, 20, 30, std::uint8_t(x * 40));
        }));
        QImage canvas(20, 20, QImage::Format_RGB32);
        QPainter painter(&canvas);
        // Drawing is what makes the view build its separate display copy, which the asserts
        // confirm before the clear.
        window.bitmap.Draw(painter, QRect(0, 0, 20, 20));
        ASSERT_NE(window.bitmap.DisplayDib(), nullptr);
        ASSERT_NE(window.bitmap.DisplayDib(), window.bitmap.Dib());
    }
    window.panels = {QStringLiteral("加载用时： 5 毫秒"), QStringLiteral("6x4"),
                     QStringLiteral("图像位深：32")};
    window.imageMenuEnabled = true;
    ImgHistValid = true;
    ImgHist.fill(0);
    ImgHist[7] = 24;
    ImgBpp = 32;
    ImgResX = 72;
    ImgResY = 300;

    document::mnuClearClick(window);

    EXPECT_FALSE(window.bitmap.IsValid());
    EXPECT_EQ(window.bitmap.DisplayDib(), nullptr);
    EXPECT_EQ(window.repaints, 1);
    for (const QString& panel : window.panels) {
        EXPECT_TRUE(panel.isEmpty()) << panel.toStdString();
    }
    EXPECT_FALSE(window.imageMenuEnabled);
    EXPECT_FALSE(ImgHistValid);
    // Only the validity flag is cleared; the counts stay, so a reader must check ImgHistValid
    // before using ImgHist.
    EXPECT_EQ(ImgHist[7], 24u);
    EXPECT_EQ(ImgBpp, 32);
    EXPECT_EQ(ImgResX, 72);
    EXPECT_EQ(ImgResY, 300);
    EXPECT_TRUE(window.dialogs.messages.empty());
    EXPECT_TRUE(window.dialogs.fileDialogs.empty());
}

// The already-empty case shows that clearing nothing still repaints once and still blanks the
// panels and menu.
INSTANTIATE_TEST_SUITE_P(States, ClearCommand,
                         ::testing::Values(ClearCase{"HoldingAnImage", true},
                                           ClearCase{"AlreadyEmpty", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
