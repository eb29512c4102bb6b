/*
 * Checks how menu items are wired to their commands. An action carries a typed command value that
 * CommandOf reads back. Each image-menu item's result is compared with the library's own call on a
 * copy of the same opened picture. The oracles come from InPlace or Made, each turning one library
 * call into a function from the opened bitmap to the expected one. Salt-and-pepper, resizing and
 * help are checked by their effects instead.
 */
#include "shell/main_form_fixture.h"

#include "pixels/bitmap_ptr.h"
#include "document/free_win_bitmap.h"
#include "operations/one_click_commands.h"
#include "operations/parameterised_commands.h"
#include "shell/action_command.h"
#include "shell/image_view.h"
#include "shell/program_info.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace {

using operations::OneClickCommand;
using operations::RescaleItem;
using pixels::BitmapPtr;
using test_support::Rgb;

TEST(CommandOf, ReadsTheCommandAnItemCarriesAndNothingElse)
{
    QAction flip(QStringLiteral("水平翻转"));
    CarryCommand(&flip, OneClickCommand::mnuFlipVert);
    QAction lanczos(QStringLiteral("Lanczos插值"));
    CarryCommand(&lanczos, RescaleItem::mniLanczos);
    QAction plain(QStringLiteral("图像反色"));
    QMenu submenu(QStringLiteral("图像简单处理"));

    EXPECT_EQ(CommandOf<OneClickCommand>(&flip), OneClickCommand::mnuFlipVert);
    EXPECT_EQ(CommandOf<RescaleItem>(&lanczos), RescaleItem::mniLanczos);
    // A value of another command type reads as empty, so an item cannot be taken for a command of
    // a different enum.
    EXPECT_EQ(CommandOf<OneClickCommand>(&lanczos), std::nullopt);
    EXPECT_EQ(CommandOf<OneClickCommand>(&plain), std::nullopt);
    // A plain action, a submenu's action and null also read as empty.
    EXPECT_EQ(CommandOf<OneClickCommand>(&submenu), std::nullopt);
    EXPECT_EQ(CommandOf<OneClickCommand>(nullptr), std::nullopt);
}

// What the library makes of a copy of the opened image.
using Oracle = std::function<BitmapPtr(FIBITMAP*)>;

// For operations that edit their argument: the clone leaves the window's bitmap untouched. The
// success flag is dropped and the copy is returned either way.
Oracle InPlace(std::function<BOOL(FIBITMAP*)> op)
{
    return [op](FIBITMAP* dib) {
        BitmapPtr copy(FreeImage_Clone(dib));
        op(copy.get());
        return copy;
    };
}

// For calls that return a new bitmap; the pointer takes ownership, and a null result gives an
// empty pointer.
Oracle Made(std::function<FIBITMAP*(FIBITMAP*)> make)
{
    return [make](FIBITMAP* dib) { return BitmapPtr(make(dib)); };
}

// Every item is checked against the library's own result on a picture that
// no flip, turn, inversion or conversion leaves as it was, so an item wired
// to another item's command fails.
TEST_F(MainFormTest, ImageMenuItemsReachTheirCommands)
{
    // Writes a 64 by 48 picture of the given depth and returns its path; a failed save is reported
    // but does not stop the test.
    const auto save = [this](unsigned bpp, const std::string& name, test_support::ColourFn colour) {
        const BitmapPtr dib = test_support::MakeColour(64, 48, bpp, colour);
        EXPECT_TRUE(test_support::SaveAs(dib.get(), dir.File(name)));
        return dir.File(name);
    };
    const std::string colour = save(24, "colour.png", [](unsigned x, unsigned y) {
        return Rgb(std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t((x * y) & 0xFF));
    });
    // Alpha falls as x grows, so the 24-bit conversion has a real channel to drop.
    const std::string alpha = save(32, "alpha.png", [](unsigned x, unsigned y) {
        return Rgb(std::uint8_t(x * 4), std::uint8_t(y * 5), 90, std::uint8_t(255 - x));
    });
    // Two grey levels: every threshold from 41 to 200 splits them alike.
    const std::string twoLevels = save(24, "two_levels.png", [](unsigned x, unsigned y) {
        const std::uint8_t level = x < 20 || y < 8 ? 40 : 200;
        return Rgb(level, level, level);
    });

    struct Case {
        const char* item;
        std::string picture;
        std::optional<QString> answer;  // for the items that prompt
        Oracle oracle;                  // null: random, only size and depth are known
        unsigned width, height, bpp;
    };
    // Scale answers apply to both sides of the 64 by 48 picture: 2 gives 128 by 96, 0.5 gives 32
    // by 24, 1.5 gives 96 by 72. Quarter turns swap the sides to 48 by 64. The Otsu case expects
    // the same result as a fixed threshold of 41.
    const Case cases[] = {
        {"mnuFlipHorz", colour, {}, InPlace(FreeImage_FlipHorizontal), 64, 48, 24},
        {"mnuFlipVert", colour, {}, InPlace(FreeImage_FlipVertical), 64, 48, 24},
        {"mnuInvert", colour, {}, InPlace(FreeImage_Invert), 64, 48, 24},
        // The library's gamma g raises levels to 1/g: a typed 2 squares them.
        {"mniGammaCorrect", colour, "2",
         InPlace([](FIBITMAP* d) { return FreeImage_AdjustGamma(d, 0.5); }), 64, 48, 24},
        {"mnuClockwise",
         colour,
         {},
         Made([](FIBITMAP* d) { return FreeImage_Rotate(d, -90.0, nullptr); }),
         48,
         64,
         24},
        {"mnuAntiClockwise",
         colour,
         {},
         Made([](FIBITMAP* d) { return FreeImage_Rotate(d, 90.0, nullptr); }),
         48,
         64,
         24},
        {"mniRotateX", colour, "180",
         Made([](FIBITMAP* d) { return FreeImage_Rotate(d, 180.0, nullptr); }), 64, 48, 24},
        {"mnuTo4Bits", colour, {}, Made(FreeImage_ConvertTo4Bits), 64, 48, 4},
        {"mnuTo8Bits", colour, {}, Made(FreeImage_ConvertTo8Bits), 64, 48, 8},
        {"mnuTo16Bits555", colour, {}, Made(FreeImage_ConvertTo16Bits555), 64, 48, 16},
        {"mnuTo16Bits565", colour, {}, Made(FreeImage_ConvertTo16Bits565), 64, 48, 16},
        {"mnuTo24Bits", alpha, {}, Made(FreeImage_ConvertTo24Bits), 64, 48, 24},
        {"mnuTo32Bits", colour, {}, Made(FreeImage_ConvertTo32Bits), 64, 48, 32},
        {"mnuDither",
         colour,
         {},
         Made([](FIBITMAP* d) { return FreeImage_Dither(d, FID_FS); }),
         64,
         48,
         1},
        {"mnuQuantize",
         colour,
         {},
         Made([](FIBITMAP* d) { return FreeImage_ColorQuantize(d, FIQ_WUQUANT); }),
         64,
         48,
         8},
        {"mnuGrayScale", colour, {}, Made(FreeImage_ConvertToGreyscale), 64, 48, 8},
        {"mniCustomizedBinarize", colour, "100",
         Made([](FIBITMAP* d) { return FreeImage_Threshold(d, 100); }), 64, 48, 1},
        {"mniOtsuBinarize",
         twoLevels,
         {},
         Made([](FIBITMAP* d) { return FreeImage_Threshold(d, 41); }),
         64,
         48,
         1},
        {"mniRescaleBilinear", colour, "2",
         Made([](FIBITMAP* d) { return FreeImage_Rescale(d, 128, 96, FILTER_BILINEAR); }), 128, 96, 24},
        {"mniBiCubic", colour, "0.5",
         Made([](FIBITMAP* d) { return FreeImage_Rescale(d, 32, 24, FILTER_BICUBIC); }), 32, 24, 24},
        {"mniLanczos", colour, "1.5",
         Made([](FIBITMAP* d) { return FreeImage_Rescale(d, 96, 72, FILTER_LANCZOS3); }), 96, 72, 24},
        {"mniSaltPepper", twoLevels, "0.5", nullptr, 64, 48, 24},
    };
    for (const Case& c : cases) {
        // Each case reopens its picture, so every item starts from the saved file and not from the
        // previous case's result.
        OpenFile(c.picture);
        ASSERT_TRUE(window.Bitmap().IsValid()) << c.item;
        // The expected bitmap is made before the item runs, from the very bitmap the item is about
        // to change.
        const BitmapPtr expected = c.oracle ? c.oracle(window.Bitmap().Dib()) : nullptr;
        dialogs.messages.clear();
        if (c.answer) dialogs.AnswerPrompt(*c.answer);
        Action(c.item)->trigger();
        FIBITMAP* dib = window.Bitmap().Dib();
        EXPECT_EQ(FreeImage_GetWidth(dib), c.width) << c.item;
        EXPECT_EQ(FreeImage_GetHeight(dib), c.height) << c.item;
        EXPECT_EQ(FreeImage_GetBPP(dib), c.bpp) << c.item;
        // Salt-and-pepper has no oracle, so only its size and depth are checked.
        if (expected) {
            EXPECT_TRUE(test_support::SamePixels(dib, expected.get())) << c.item;
        }
    }
}

TEST_F(MainFormTest, EachSaltAndPepperRunDrawsAFreshPattern)
{
    // Through the window the command draws from the program's generator,
    // so a second run on the same picture does not repeat the first.
    const std::string path = WritePicture(40, 30, 8, "grey.png");
    BitmapPtr patterns[2];
    for (BitmapPtr& pattern : patterns) {
        OpenFile(path);
        dialogs.AnswerPrompt("0.5");
        Action("mniSaltPepper")->trigger();
        // Cloned because the next open replaces the window's bitmap.
        pattern.reset(FreeImage_Clone(window.Bitmap().Dib()));
    }
    EXPECT_FALSE(test_support::SamePixels(patterns[0].get(), patterns[1].get()));
}

// Counts the view's paints and remembers what the last one covered.
class PaintWatch : public QObject {
public:
    // Returns false so the view still handles every event; each Paint event bumps the count and
    // overwrites the stored region.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region = static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion region;
};

TEST_F(MainFormTest, ResizingRepaintsTheWholeView)
{
    OpenFile(WritePicture(30, 20, 24, "resize.png"));
    PaintWatch watch;
    window.View()->installEventFilter(&watch);
    window.resize(600, 400);
    window.show();
    // Lets the first show settle before counting starts.
    QApplication::processEvents();
    for (const QSize size : {QSize(700, 500), QSize(500, 300)}) {
        watch.paints = 0;
        window.resize(size);
        QApplication::processEvents();
        EXPECT_GT(watch.paints, 0) << size.width();
        // The last paint must cover the whole view, not just a newly exposed strip, so shrinking
        // repaints too.
        EXPECT_EQ(watch.region, QRegion(window.View()->rect())) << size.width();
    }
}

// Stands in for the desktop: takes the address the help command opens.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE so the desktop services can call it by the name given to setUrlHandler.
    Q_INVOKABLE void Open(const QUrl& url) { urls << url; }
    QList<QUrl> urls;
};

TEST_F(MainFormTest, HelpOpensTheHelpPage)
{
    UrlCatcher desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "Open");
    Action("mniHelpTopics")->trigger();
    // Removed at once, so the handler does not outlive this stack object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl::fromLocalFile(HelpPagePath()));
    // The page must exist on disk, not only be named.
    EXPECT_TRUE(QFileInfo::exists(desktop.urls[0].toLocalFile()));
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace

#include "main_form_wiring_test.moc"
