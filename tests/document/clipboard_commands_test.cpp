/*
 * Tests the copy and paste commands against a fake clipboard. Copy offers the program's own block
 * type first and then a PNG, and it reports a refused clipboard. Paste takes the program's own
 * block when it is offered, or else decodes another program's image through the active decoder.
 * Every paste repaints once and leaves the panels, menu and captured facts alone. Tests that
 * install a decoder clear it again right after the paste, so no later test sees a pointer to a
 * local that no longer exists.
 */
#include "document/clipboard_commands.h"
#include "document/common.h"
#include "document/dib_block.h"
#include "document/in_process_decoder.h"
#include "support/fake_clipboard.h"
#include "support/fake_window.h"
#include "support/test_images.h"

#include <QMap>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using pixels::BitmapPtr;
using test_support::FakeClipboard;
using test_support::FakeWindow;

// Records which buffers the program asks the decoder to decode.
class CountingDecoder final : public document::ImageDecoder {
public:
    // File decodes are forwarded without counting; only clipboard buffers, which arrive through
    // DecodeMemory, are counted.
    document::DecodeResult Decode(const std::string& path, int flag) override
    {
        return document::DecodeFile(path, flag);
    }
    document::DecodeResult DecodeMemory(const std::byte* data, std::size_t size, int flag) override
    {
        ++calls;
        return document::DecodeBuffer(data, size, flag);
    }
    int calls = 0;
};

// The program's own clipboard type, which copy offers first and paste prefers.
const QString kOurs = QString::fromLatin1(document::kDibMimeType);

BitmapPtr Picture(unsigned width, unsigned height)
{
    return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 40), std::uint8_t(y * 60), 90);
    });
}

QByteArray Encoded(FIBITMAP* dib, FREE_IMAGE_FORMAT fif)
{
    // Bytes are copied out of the FreeImage memory stream before it is closed, because the pointer
    // AcquireMemory hands back belongs to the stream.
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(fif, dib, memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FreeImage_CloseMemory(memory);
    return bytes;
}

// The state paste must leave alone: panels, menu and the captured facts.
struct Snapshot {
    // Leaves out ImgResY and the histogram counts, so the defaulted equality compares only these
    // fields.
    explicit Snapshot(FakeWindow& w)
        : panels(w.panels), menu(w.imageMenuEnabled), histValid(ImgHistValid), bpp(ImgBpp), resX(ImgResX)
    {
    }
    bool operator==(const Snapshot&) const = default;
    std::array<QString, 3> panels;
    bool menu;
    bool histValid;
    std::int32_t bpp, resX;
};

// Sets up the state an open would leave: filled panels, an enabled menu, a valid histogram flag
// and set facts.
void SetUpOpenedState(FakeWindow& window)
{
    window.panels = {QStringLiteral("加载用时： 3 毫秒"), QStringLiteral("9x9"),
                     QStringLiteral("图像位深：8")};
    window.imageMenuEnabled = true;
    ImgHistValid = true;
    ImgBpp = 8;
    ImgResX = 96;
}

TEST(CopyCommand, OffersOurBlockAndAPngOfTheImage)
{
    FakeWindow window;
    window.bitmap.Replace(Picture(6, 4));
    FakeClipboard clipboard;

    document::btnCopyClick(window, clipboard);

    // The order matters: our block comes first and the PNG is the copy that other programs read.
    ASSERT_EQ(clipboard.formats, (QStringList{kOurs, QStringLiteral("image/png")}));
    BitmapPtr fromBlock =
        document::CopyFromHandle({reinterpret_cast<const std::byte*>(clipboard.data[kOurs].constData()),
                                  std::size_t(clipboard.data[kOurs].size())});
    ASSERT_TRUE(fromBlock);
    EXPECT_TRUE(test_support::SamePixels(fromBlock.get(), window.bitmap.Dib()));
    const QByteArray png = clipboard.data[QStringLiteral("image/png")];
    document::DecodeResult decoded = document::DecodeBuffer(
        reinterpret_cast<const std::byte*>(png.constData()), std::size_t(png.size()), 0);
    ASSERT_TRUE(decoded.bitmap);
    EXPECT_TRUE(test_support::SamePixels(decoded.bitmap.get(), window.bitmap.Dib()));
    EXPECT_TRUE(window.dialogs.messages.empty());
    // Copy never repaints, unlike paste.
    EXPECT_EQ(window.repaints, 0);
}

TEST(CopyCommand, ImagesPngCannotHoldAreConvertedForOtherPrograms)
{
    FakeWindow window;
    BitmapPtr c = Picture(5, 3);
    // A 16-bit 5-6-5 image, whose PNG offer must decode back as 24 bits at the same width.
    window.bitmap.Replace(BitmapPtr(FreeImage_ConvertTo16Bits565(c.get())));
    FakeClipboard clipboard;
    document::btnCopyClick(window, clipboard);
    const QByteArray png = clipboard.data[QStringLiteral("image/png")];
    document::DecodeResult decoded = document::DecodeBuffer(
        reinterpret_cast<const std::byte*>(png.constData()), std::size_t(png.size()), 0);
    ASSERT_TRUE(decoded.bitmap);
    EXPECT_EQ(FreeImage_GetBPP(decoded.bitmap.get()), 24u);
    EXPECT_EQ(FreeImage_GetWidth(decoded.bitmap.get()), 5u);
}

TEST(CopyCommand, WithoutAnImageDoesNothing)
{
    FakeWindow window;
    FakeClipboard clipboard;
    document::btnCopyClick(window, clipboard);
    // With no image, the clipboard receives no offer at all, not even an empty one.
    EXPECT_EQ(clipboard.offers, 0);
    EXPECT_TRUE(window.dialogs.messages.empty());
}

TEST(CopyCommand, RefusedClipboardShowsTheFreeImageError)
{
    FakeWindow window;
    window.bitmap.Replace(Picture(2, 2));
    FakeClipboard clipboard;
    clipboard.refuse = true;
    document::btnCopyClick(window, clipboard);
    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, QStringLiteral("Unable to set clipboard data"));
    EXPECT_EQ(window.dialogs.messages[0].caption, QStringLiteral("FreeImage"));
    // A refused clipboard gives one error box, captioned FreeImage, with that exact text.
    EXPECT_EQ(window.dialogs.messages[0].icon, platform::MessageIcon::kError);
}

TEST(PasteCommand, OurBlockReplacesTheImageAndNothingElseChanges)
{
    FakeWindow source;
    // A 4-bit palette image with index x + y, so paste must carry the palette as well as the
    // indices.
    source.bitmap.Replace(
        test_support::MakePalette(7, 3, 4, [](unsigned x, unsigned y) { return x + y; }));
    FakeClipboard clipboard;
    document::btnCopyClick(source, clipboard);

    FakeWindow window;
    window.bitmap.Replace(Picture(9, 9));
    SetUpOpenedState(window);
    const Snapshot before(window);
    document::btnPasteClick(window, clipboard);

    EXPECT_EQ(window.bitmap.GetBitsPerPixel(), 4u);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), source.bitmap.Dib()));
    // A 4-bit image has 16 palette entries of 4 bytes each, so 64 bytes cover the whole palette.
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(window.bitmap.Dib()),
                          FreeImage_GetPalette(source.bitmap.Dib()), 64),
              0);
    EXPECT_EQ(window.repaints, 1);
    // Paste replaces the pixels only; the panels, menu and facts still describe the image that was
    // opened before.
    EXPECT_TRUE(Snapshot(window) == before);
}

TEST(PasteCommand, AfterClearTheMenuStaysDisabledAndPanelsEmpty)
{
    FakeClipboard clipboard;
    BitmapPtr image = Picture(3, 3);
    // The block is built directly, without the copy command, so the window starts with no image.
    const std::vector<std::byte> block = document::CopyToHandle(image.get());
    clipboard.Put(kOurs,
                  QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
    FakeWindow window;
    ImgHistValid = false;
    const Snapshot before(window);
    document::btnPasteClick(window, clipboard);
    EXPECT_TRUE(window.bitmap.IsValid());
    // Even when it creates an image in an empty window, paste does not enable the menu or fill the
    // panels.
    EXPECT_TRUE(Snapshot(window) == before);
}

struct ForeignCase {
    const char* name;
    // Offers are put on the clipboard in this order; a text entry carries plain bytes that no
    // decoder can read.
    std::vector<std::pair<const char*, FREE_IMAGE_FORMAT>> offered;  // format, encoding (-1: text)
    bool pasted;
};

class ForeignPaste : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignPaste, DecodesAnotherProgramsImageThroughTheDecoder)
{
    CountingDecoder decoder;
    document::SetActiveDecoder(&decoder);
    BitmapPtr image = Picture(4, 5);
    FakeClipboard clipboard;
    for (const auto& [type, fif] : GetParam().offered)
        clipboard.Put(QString::fromLatin1(type),
                      fif == FIF_UNKNOWN ? QByteArray("just text") : Encoded(image.get(), fif));
    FakeWindow window;
    window.bitmap.Replace(Picture(9, 9));
    FIBITMAP* before = window.bitmap.Dib();

    document::btnPasteClick(window, clipboard);
    // Reset before any expectation, so a failure cannot leave the local decoder installed.
    document::SetActiveDecoder(nullptr);

    // Paste repaints once whether or not anything arrived.
    EXPECT_EQ(window.repaints, 1);
    if (GetParam().pasted) {
        EXPECT_GE(decoder.calls, 1);
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), image.get()));
    } else {
        // When nothing is pasted, the bitmap handle stays the same object, not just the same
        // pixels.
        EXPECT_EQ(window.bitmap.Dib(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignPaste,
    ::testing::Values(ForeignCase{"Png", {{"image/png", FIF_PNG}}, true},
                      ForeignCase{"Bmp", {{"image/bmp", FIF_BMP}}, true},
                      ForeignCase{"PngPreferredOverBrokenFirst",
                                  {{"image/bmp", FIF_UNKNOWN}, {"image/png", FIF_PNG}},
                                  true},
                      ForeignCase{"SkipsUndecodableToTheNext",
                                  {{"image/x-junk", FIF_UNKNOWN}, {"image/tiff", FIF_TIFF}},
                                  true},
                      ForeignCase{"TextOnly", {{"text/plain", FIF_UNKNOWN}}, false},
                      ForeignCase{"Nothing", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasteCommand, UnreadableBlockOfOursKeepsTheImage)
{
    FakeClipboard clipboard;
    // Thirty bytes that CopyFromHandle cannot read, offered next to a valid PNG.
    clipboard.Put(kOurs, QByteArray(30, '\x01'));
    BitmapPtr png = Picture(2, 2);
    clipboard.Put(QStringLiteral("image/png"), Encoded(png.get(), FIF_PNG));
    FakeWindow window;
    window.bitmap.Replace(Picture(9, 9));
    FIBITMAP* before = window.bitmap.Dib();
    document::btnPasteClick(window, clipboard);
    // Once our block is offered and cannot be read, the PNG beside it is not used and the old
    // image stays.
    EXPECT_EQ(window.bitmap.Dib(), before);
    EXPECT_EQ(window.repaints, 1);
}

// Answers every pasted image with one verdict.
class VerdictDecoder final : public document::ImageDecoder {
public:
    explicit VerdictDecoder(document::LoadStatus verdict) : verdict_(verdict) {}
    // Both paths answer with the verdict and no bitmap, so a paste can never succeed through this
    // decoder.
    document::DecodeResult Decode(const std::string&, int) override { return {verdict_, nullptr}; }
    document::DecodeResult DecodeMemory(const std::byte*, std::size_t, int) override
    {
        return {verdict_, nullptr};
    }

private:
    document::LoadStatus verdict_;
};

// A pasted image refused for its size is the one failure the user is told
// of: nothing else explains why a visible image did not arrive. The image
// and everything the open command set stay.
TEST(PasteCommand, AnImageTooLargeIsRefusedWithAWarning)
{
    using document::LoadStatus;
    // Only kTooLarge produces a warning; damaged and unidentified images fail without any message,
    // and the state stays the same in all three.
    for (const LoadStatus verdict :
         {LoadStatus::kTooLarge, LoadStatus::kDamaged, LoadStatus::kNotIdentified}) {
        SCOPED_TRACE(int(verdict));
        VerdictDecoder decoder(verdict);
        document::SetActiveDecoder(&decoder);
        FakeClipboard clipboard;
        // The bytes are never inspected: the decoder gives its verdict whatever it is handed.
        clipboard.Put(QStringLiteral("image/bmp"), QByteArray(783, '\x07'));
        FakeWindow window;
        window.bitmap.Replace(Picture(9, 9));
        SetUpOpenedState(window);
        const Snapshot snapshot(window);
        // Counts every replacement: unlike the handle, it cannot be reused.
        const std::uint64_t generation = window.bitmap.Generation();

        document::btnPasteClick(window, clipboard);
        document::SetActiveDecoder(nullptr);

        EXPECT_EQ(window.bitmap.Generation(), generation);
        EXPECT_TRUE(Snapshot(window) == snapshot);
        EXPECT_EQ(window.repaints, 1);
        if (verdict == LoadStatus::kTooLarge) {
            ASSERT_EQ(window.dialogs.messages.size(), 1u);
            EXPECT_EQ(window.dialogs.messages[0].text, document::PasteTooLargeMessage());
            EXPECT_EQ(window.dialogs.messages[0].icon, platform::MessageIcon::kWarning);
        } else {
            EXPECT_TRUE(window.dialogs.messages.empty());
        }
    }
}

}  // namespace
