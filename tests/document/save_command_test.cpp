/*
 * Checks the Save menu command against a FakeWindow whose dialogs are answered in advance and
 * whose messages are recorded. For each extension, SaveRoundTrip writes an image and checks the
 * file's leading bytes, its size and, for lossless cases, its colours. SaveRefusal checks which
 * warning each failure gives and that no file is written. The CanSave test lists the format and
 * depth combinations that must be refused. The remaining tests cover the busy cursor, how the
 * dialog is set up and remembered, and that saving leaves the window's other state alone.
 */
#include "document/common.h"
#include "document/image_encoder.h"
#include "document/free_utils.h"
#include "document/save_command.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/test_images.h"
#include "save_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

using pixels::BitmapPtr;
using platform::MessageIcon;
using save_messages::kCannotHold;
using save_messages::kNoImage;
using save_messages::kSaved;
using save_messages::kUnknownFormat;
using save_messages::kWriteFailed;
using test_support::FakeWindow;
using test_support::TempDir;

// Every colour depends on x and y, and alpha is a fixed 200, so a 32-bit round trip can check both
// colour and alpha.
BitmapPtr Colour(unsigned bpp, unsigned width = 7, unsigned height = 5)
{
    return test_support::MakeColour(width, height, bpp, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 30), std::uint8_t(y * 50), std::uint8_t(x * y * 9),
                                 200);
    });
}
BitmapPtr Grey()
{
    return test_support::MakeGrey8(7, 5, [](unsigned x, unsigned y) { return x * 20 + y; });
}
BitmapPtr BlackWhite()
{
    // Built by hand because a two-entry black and white palette is needed for the PBM and WBMP
    // writers.
    BitmapPtr dib(FreeImage_Allocate(7, 5, 1));
    RGBQUAD* pal = FreeImage_GetPalette(dib.get());
    pal[0] = test_support::Rgb(0, 0, 0, 0);
    pal[1] = test_support::Rgb(255, 255, 255, 0);
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 7; ++x) {
            // A checkerboard of indices 0 and 1, so both palette entries are used.
            BYTE v = (x + y) % 2;
            FreeImage_SetPixelIndex(dib.get(), x, y, &v);
        }
    return dib;
}
BitmapPtr Palette8()
{
    // Indices 0 to 34, one per pixel of the 7 x 5 image, so each palette index written is
    // different.
    return test_support::MakePalette(7, 5, 8, [](unsigned x, unsigned y) { return x + 7 * y; });
}
BitmapPtr Rgb565()
{
    // The 24-bit ramp converted to 5-6-5, so the BMP writer and the JPEG refusal get a 16-bit
    // colour image.
    BitmapPtr c = Colour(24);
    return BitmapPtr(FreeImage_ConvertTo16Bits565(c.get()));
}

// Walks the size of a, so the callers check that both widths and heights match before calling it.
// Alpha is compared only when asked, because most cases are written without it.
bool SameColours(FIBITMAP* a, FIBITMAP* b, bool alpha)
{
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        for (unsigned x = 0; x < FreeImage_GetWidth(a); ++x) {
            const RGBQUAD p = test_support::PixelAt(a, x, y), q = test_support::PixelAt(b, x, y);
            if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) return false;
            if (alpha && p.rgbReserved != q.rgbReserved) return false;
        }
    return true;
}

// written is the format the file must load back as, checked against what the extension chose.
struct FormatCase {
    const char* extension;
    FREE_IMAGE_FORMAT written;
    std::function<BitmapPtr()> make;
    bool lossless;
    bool alpha;
    // How the written file starts; empty for formats without a signature.
    std::string magic;
};

// One case per extension and image kind; the same extension can appear with several kinds of
// image.
class SaveRoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SaveRoundTrip, WritesTheFormatTheExtensionNamesAndReportsSuccess)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    FakeWindow window;
    window.bitmap.Replace(c.make());
    const std::string path = dir.File(std::string("out.") + c.extension);
    window.dialogs.AnswerFileDialog(QString::fromStdString(path));
    platform::FileDialogSettings dlgSave;

    document::mniSaveClick(window, dlgSave);

    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, kSaved);
    EXPECT_EQ(window.dialogs.messages[0].caption, QString());
    EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kInformation);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Only as many bytes as magic holds are read, so an empty magic reads nothing and always
    // matches.
    std::string start(c.magic.size(), '\0');
    EXPECT_EQ(std::fread(start.data(), 1, start.size(), file), start.size());
    std::fclose(file);
    EXPECT_EQ(start, c.magic);
    BitmapPtr back(FreeImage_Load(c.written, path.c_str(), 0));
    ASSERT_TRUE(back);
    FIBITMAP* original = window.bitmap.Dib();
    EXPECT_EQ(FreeImage_GetWidth(back.get()), FreeImage_GetWidth(original));
    EXPECT_EQ(FreeImage_GetHeight(back.get()), FreeImage_GetHeight(original));
    // Lossy writers, and cases whose values do not come back unchanged, are checked only for size.
    if (c.lossless) {
        EXPECT_TRUE(SameColours(original, back.get(), c.alpha));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SaveRoundTrip,
    ::testing::Values(
        FormatCase{"bmp", FIF_BMP, [] { return Colour(24); }, true, false, "BM"},
        FormatCase{"bmp", FIF_BMP, Rgb565, true, false, "BM"},
        // The icon writer takes only some sizes; 16 x 16 is one of them.
        FormatCase{"ico", FIF_ICO, [] { return Colour(32, 16, 16); }, true, true, {"\0\0\1\0", 4}},
        FormatCase{"jpg", FIF_JPEG, [] { return Colour(24); }, false, false, "\xFF\xD8"},
        FormatCase{"jpeg", FIF_JPEG, Grey, false, false, "\xFF\xD8"},
        // Portable bitmaps store 1 as black, so only the size survives.
        FormatCase{"pbm", FIF_PBM, BlackWhite, false, false, "P4"},
        FormatCase{"pgm", FIF_PGM, Grey, true, false, "P5"},
        FormatCase{"png", FIF_PNG, Palette8, true, false, "\x89PNG"},
        FormatCase{"png", FIF_PNG, [] { return Colour(32); }, true, true, "\x89PNG"},
        FormatCase{"ppm", FIF_PPM, [] { return Colour(24); }, true, false, "P6"},
        FormatCase{"tga", FIF_TARGA, [] { return Colour(32); }, true, true, ""},
        FormatCase{"tif", FIF_TIFF, Palette8, true, false, "II*"},
        FormatCase{"tiff", FIF_TIFF, [] { return test_support::MakeTyped(FIT_UINT16, 7, 5); }, false,
                   false, "II*"},
        FormatCase{"wbmp", FIF_WBMP, BlackWhite, false, false, ""},
        // Photoshop is left out: the library's writer leaks a block of its own
        // on every save, which LeakSanitizer cannot tell from ours.
        FormatCase{"xpm", FIF_XPM, [] { return Colour(24); }, true, false, "/* XPM */"}),
    [](const auto& info) {
        // The index is added because extensions such as bmp and png appear more than once and test
        // names must be unique.
        return std::string(info.param.extension) + "_" + std::to_string(info.index);
    });

struct RefusalCase {
    const char* name;
    const char* fileName;
    std::function<BitmapPtr()> make;
    // A pointer to the shared message constant, dereferenced only when the case runs.
    const QString* warning;
};

class SaveRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SaveRefusal, WarnsWhichWayItFailedAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    FakeWindow window;
    window.bitmap.Replace(c.make());
    // Noted before saving so the test can show that a refused save leaves the held bitmap
    // unchanged.
    const std::uint64_t generation = window.bitmap.Generation();
    const std::string path = dir.File(c.fileName);
    window.dialogs.AnswerFileDialog(QString::fromStdString(path));
    platform::FileDialogSettings dlgSave;

    document::mniSaveClick(window, dlgSave);

    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, *c.warning);
    EXPECT_EQ(window.dialogs.messages[0].caption, QString());
    EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kWarning);
    // No file at all shows the refusal happens before anything is opened for writing, including
    // for the missing folder.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(window.bitmap.Generation(), generation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefusal,
    ::testing::Values(RefusalCase{"UnknownExtension", "out.qqq", [] { return Colour(24); },
                                  &kUnknownFormat},
                      RefusalCase{"NoExtension", "out", [] { return Colour(24); }, &kUnknownFormat},
                      RefusalCase{"ReadOnlyFormat", "out.pcx", [] { return Colour(24); }, &kCannotHold},
                      RefusalCase{"JpegOf16Bits", "out.jpg", Rgb565, &kCannotHold},
                      RefusalCase{"WebpOf8Bits", "out.webp", Grey, &kCannotHold},
                      RefusalCase{"IconOf16BitsPerChannel", "out.ico",
                                  [] { return test_support::MakeTyped(FIT_RGB16, 4, 4); }, &kCannotHold},
                      RefusalCase{"PngOfFloats", "out.png",
                                  [] { return test_support::MakeTyped(FIT_FLOAT, 4, 4); }, &kCannotHold},
                      RefusalCase{"MissingFolder", "no/such/folder/out.png", [] { return Colour(24); },
                                  &kWriteFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// Only CanSave stands between the user and library crashes on these.
TEST(CanSave, RefusesTheCombinationsTheLibraryCannotWrite)
{
    struct Case {
        std::function<BitmapPtr()> make;
        FREE_IMAGE_FORMAT fif;
        bool expected;
    };
    // Returns a maker for a square palette image of the given depth; side defaults to 4 unless a
    // case asks for 16.
    const auto palette = [](unsigned bpp, unsigned side = 4) {
        return [bpp, side] {
            return test_support::MakePalette(side, side, bpp, [](unsigned x, unsigned) { return x; });
        };
    };
    // The pairs differ only in size: an 8-bit palette image passes for ICO at 16 x 16 but not at 4
    // x 4, and a 24-bit image passes for JP2 at 40 x 40 but not at 7 x 5.
    const Case cases[] = {
        {palette(1), FIF_WEBP, false},
        {palette(4), FIF_WEBP, false},
        {palette(8), FIF_WEBP, false},
        {Rgb565, FIF_WEBP, false},
        {[] { return Colour(24); }, FIF_WEBP, true},
        {[] { return Colour(32); }, FIF_WEBP, true},
        {[] { return test_support::MakeTyped(FIT_RGB16, 4, 4); }, FIF_ICO, false},
        {[] { return test_support::MakeTyped(FIT_RGBA16, 4, 4); }, FIF_ICO, false},
        {[] { return test_support::MakeTyped(FIT_UINT16, 4, 4); }, FIF_ICO, false},
        {palette(8, 16), FIF_ICO, true},
        // What the writers fail on although their formats list the depth.
        {palette(8), FIF_ICO, false},
        {[] { return Colour(32); }, FIF_JPEG, false},
        {[] { return Colour(24); }, FIF_JXR, false},
        {[] { return Colour(24, 40, 40); }, FIF_JP2, true},
        {[] { return Colour(24); }, FIF_JP2, false},
        {[] { return test_support::MakeTyped(FIT_UINT16, 4, 4); }, FIF_PNG, true},
        {[] { return Colour(24); }, FIF_PCX, false},
        {[] { return Colour(24); }, FIF_UNKNOWN, false},
    };
    for (const Case& c : cases) {
        TFreeWinBitmap bitmap;
        bitmap.Replace(c.make());
        EXPECT_EQ(bitmap.CanSave(c.fif), c.expected)
            << "format " << c.fif << " depth " << bitmap.GetBitsPerPixel() << " type "
            << bitmap.GetImageType();
    }
    // An object holding no image can be saved in no format.
    TFreeWinBitmap empty;
    EXPECT_FALSE(empty.CanSave(FIF_PNG));
}

// Passes the work on to the encoder installed before it, noting how busy the
// window was meanwhile.
class BusyWatch final : public document::ImageEncoder {
public:
    // Saves the encoder that is active now and puts itself in its place, so the save command's
    // encoding passes through Encode below.
    explicit BusyWatch(const FakeWindow& window) : window_(window), inner_(document::ActiveEncoder())
    {
        document::SetActiveEncoder(this);
    }
    // Puts the saved encoder back, so later tests do not call a watch that no longer exists.
    ~BusyWatch() override { document::SetActiveEncoder(inner_); }
    std::unique_ptr<document::EncodedFile> Encode(FREE_IMAGE_FORMAT fif, FIBITMAP* dib,
                                                  int flag) override
    {
        // Notes whether the window was inside a busy period when encoding began, then lets the
        // saved encoder do the work.
        busyWhileEncoding = window_.busyDepth > 0;
        return inner_->Encode(fif, dib, flag);
    }
    bool busyWhileEncoding = false;

private:
    const FakeWindow& window_;
    document::ImageEncoder* inner_;
};

// The busy cursor shows while the file is encoded and written, and is gone
// by the time the outcome is told.
TEST(SaveCommand, ShowsTheBusyCursorWhileItWrites)
{
    TempDir dir;
    FakeWindow window;
    window.bitmap.Replace(Colour(24));
    window.dialogs.AnswerFileDialog(QString::fromStdString(dir.File("busy.jpg")));
    platform::FileDialogSettings dlgSave;
    BusyWatch watch(window);

    document::mniSaveClick(window, dlgSave);

    EXPECT_TRUE(watch.busyWhileEncoding);
    // One busy period that has fully ended by the time the message box is counted.
    EXPECT_EQ(window.busyPeriods, 1);
    EXPECT_EQ(window.busyDepth, 0);
    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, kSaved);
}

TEST(SaveCommand, WithoutAnImageWarnsAndShowsNoDialog)
{
    FakeWindow window;
    platform::FileDialogSettings dlgSave;
    document::mniSaveClick(window, dlgSave);
    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, kNoImage);
    EXPECT_EQ(window.dialogs.messages[0].caption, QString());
    EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kWarning);
    // The save stops before opening a dialog when nothing is held.
    EXPECT_TRUE(window.dialogs.fileDialogs.empty());
}

TEST(SaveCommand, DialogIsSetUpEachTimeAndRemembersTheLastChoice)
{
    TempDir dir;
    FakeWindow window;
    window.bitmap.Replace(Colour(24));
    platform::FileDialogSettings dlgSave;
    // A filter left over from earlier use, which the command must replace with the full save
    // filter.
    dlgSave.filter = QStringLiteral("stale|*.x");
    // The first dialog answers with a path and filter entry 3; the second is cancelled.
    window.dialogs.AnswerFileDialog(QString::fromStdString(dir.File("first.png")), 3);
    window.dialogs.AnswerFileDialog(std::nullopt);

    document::mniSaveClick(window, dlgSave);
    document::mniSaveClick(window, dlgSave);

    ASSERT_EQ(window.dialogs.fileDialogs.size(), 2u);
    const auto& first = window.dialogs.fileDialogs[0];
    EXPECT_EQ(first.kind, platform::FileDialogSettings::Kind::kSave);
    EXPECT_EQ(first.title, QStringLiteral("请选择保存的文件名"));
    EXPECT_EQ(first.defaultExtension, QStringLiteral(".jpg"));
    // The stale filter is gone, so the filter is rebuilt each time rather than kept in the
    // settings.
    EXPECT_EQ(first.filter, QString::fromStdString(free_utils::SaveFilter()));
    const auto& second = window.dialogs.fileDialogs[1];
    EXPECT_EQ(second.fileName, QString::fromStdString(dir.File("first.png")));
    // The second dialog opens with the first one's file name and filter entry, kept in dlgSave
    // between the two calls.
    EXPECT_EQ(second.filterIndex, 3);
    // The cancelled second save says nothing.
    EXPECT_EQ(window.dialogs.messages.size(), 1u);
}

TEST(SaveCommand, ExtensionDecidesOverFileTypeEntryAndNonAsciiNamesWork)
{
    TempDir dir;
    FakeWindow window;
    window.bitmap.Replace(Colour(24));
    window.panels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    window.imageMenuEnabled = true;
    // ImgHistValid is a global; it is set here to show that saving does not clear it.
    ImgHistValid = true;
    const std::string path = dir.File("图像.png");
    // The filter entry chosen is BMP, but the .png extension must still decide the format.
    window.dialogs.AnswerFileDialog(QString::fromStdString(path), 1);  // entry 1 is BMP
    platform::FileDialogSettings dlgSave;

    document::mniSaveClick(window, dlgSave);

    EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_PNG);
    EXPECT_EQ(window.panels[0], QStringLiteral("a"));
    EXPECT_TRUE(window.imageMenuEnabled);
    EXPECT_TRUE(ImgHistValid);
    // Panels, menu state, the global and the repaint count are all unchanged: saving touches only
    // the file.
    EXPECT_EQ(window.repaints, 0);
    // Reset so the global does not carry over into later tests.
    ImgHistValid = false;
}

}  // namespace
