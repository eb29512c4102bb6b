/*
 * Checks how an image file is opened and why an open fails. The fixture writes a 7 x 5 colour PNG
 * into a temporary folder and makes TFreeBitmap hold a 3 x 2 grey image first. A test can then
 * tell whether Load replaced the held image or left it as it was. Other tests drive DecodeFile and
 * DecodeBuffer directly, check that codec warnings reach the library's message handler rather than
 * stderr, and check that LoadFailureMessage gives each LoadStatus a text of its own.
 */
#include "document/free_bitmap.h"
#include "document/freeimage_library.h"
#include "document/in_process_decoder.h"
#include "document/open_command.h"

#include "support/in_process_decoding.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using document::LoadStatus;
using test_support::Rgb;

// Each test gets a new temporary folder holding picture.png, and a held image to compare against
// after a failed load.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 7 x 5 x 24 picture and the 3 x 2 x 8 held image differ in width and depth, so the
        // checks of GetWidth and GetBitsPerPixel can tell them apart.
        auto colour = test_support::MakeColour(7, 5, 24, [](unsigned x, unsigned y) {
            return Rgb(std::uint8_t(x * 30), std::uint8_t(y * 40), 99);
        });
        ASSERT_TRUE(test_support::SaveAs(colour.get(), dir.File("picture.png")));
        auto held = test_support::MakeGrey8(3, 2, [](unsigned, unsigned) { return 42; });
        ASSERT_TRUE(image.Replace(std::move(held)));
    }

    void WriteText(const std::string& name, const std::string& content)
    {
        // Written in binary mode so every byte reaches the file as given, including the \r\n
        // inside the PNG signature used below.
        std::ofstream(dir.File(name), std::ios::binary) << content;
    }

    // The image held before a failed load must still be there, untouched.
    void ExpectHeldImageKept()
    {
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetWidth(), 3u);
        EXPECT_EQ(image.GetBitsPerPixel(), 8u);
    }

    // LoadWithoutADecoder lacks this member and gets kNoDecoder, so the fixture's loads can only
    // decode because of it.
    const test_support::InProcessDecoding decoding;
    test_support::TempDir dir;
    TFreeBitmap image;
};

TEST_F(LoadTest, LoadsAFileAndReplacesTheHeldImage)
{
    EXPECT_EQ(image.Load(dir.File("picture.png"), 0), LoadStatus::kLoaded);
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 5u);
    EXPECT_EQ(image.GetBitsPerPixel(), 24u);
}

TEST_F(LoadTest, ContentWinsOverAMisleadingExtension)
{
    // The copy has the same bytes under an extension no format owns, yet it loads at 7 pixels
    // wide, so the format comes from the content.
    std::filesystem::copy_file(dir.File("picture.png"), dir.File("picture.dat"));
    EXPECT_EQ(image.Load(dir.File("picture.dat"), 0), LoadStatus::kLoaded);
    EXPECT_EQ(image.GetWidth(), 7u);
}

TEST_F(LoadTest, OpensUnicodeNames)
{
    const std::string name = dir.File("图像 ünï.png");
    // u8path reads the name as UTF-8, the same bytes that Load is given as a std::string.
    std::filesystem::copy_file(dir.File("picture.png"), std::filesystem::u8path(name));
    EXPECT_EQ(image.Load(name, 0), LoadStatus::kLoaded);
    EXPECT_EQ(image.GetWidth(), 7u);
}

TEST_F(LoadTest, FailuresReportWhyAndKeepTheHeldImage)
{
    WriteText("notes.xyz", "not an image at all");
    WriteText("broken.png", "\x89PNG\r\n\x1a\n truncated");
    WriteText("garbage.jpg", "garbage garbage garbage");
    WriteText("fax.g3", "no header the library knows");
    // A folder named like a PNG, to check that a path which exists but cannot be read as a file
    // counts as unreadable.
    std::filesystem::create_directory(dir.File("folder.png"));
    struct Case {
        std::string name;
        LoadStatus expected;
    };
    // Unknown content under an unknown extension is kNotIdentified, but under .png or .jpg it is
    // kDamaged. fax.g3 gives kNotReadable, and a missing file or a folder gives kUnreadable. The
    // held 3 x 2 image is checked after every case.
    for (const Case& c :
         {Case{"notes.xyz", LoadStatus::kNotIdentified}, Case{"broken.png", LoadStatus::kDamaged},
          Case{"garbage.jpg", LoadStatus::kDamaged}, Case{"fax.g3", LoadStatus::kNotReadable},
          Case{"missing.png", LoadStatus::kUnreadable}, Case{"folder.png", LoadStatus::kUnreadable}}) {
        EXPECT_EQ(image.Load(dir.File(c.name), 0), c.expected) << c.name;
        ExpectHeldImageKept();
    }
}

TEST_F(LoadTest, UnreadableForLackOfPermission)
{
    // With no permissions at all, the file exists but opening it fails, which must count as
    // kUnreadable just like a missing file.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::filesystem::permissions(dir.File("picture.png"), std::filesystem::perms::none);
    EXPECT_EQ(image.Load(dir.File("picture.png"), 0), LoadStatus::kUnreadable);
    ExpectHeldImageKept();
}

TEST_F(LoadTest, CodecDiagnosticsGoThroughOneHandlerNotStderr)
{
    // libtiff complains about every EXIF tag of an ordinary file.
    auto colour = test_support::MakeColour(16, 16, 24, [](unsigned, unsigned) { return Rgb(1, 2, 3); });
    // Clears any message left over from an earlier test, so the final check only passes if this
    // decode produced one.
    document::ClearFreeImageMessage();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(document::DecodeFile(dir.File("picture.png"), 0).bitmap);  // sets the handlers up
    ASSERT_TRUE(test_support::SaveAs(colour.get(), dir.File("plain.tif")));
    // Reading back the TIFF written just now would print libtiff warnings; the empty capture
    // together with a non-empty last message shows they went to the handler.
    EXPECT_EQ(document::DecodeFile(dir.File("plain.tif"), 0).status, LoadStatus::kLoaded);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(document::LastFreeImageMessage(), "");
}

TEST(DecodeBuffer, DecodesAnEncodedImageInMemory)
{
    auto source =
        test_support::MakeGrey8(5, 3, [](unsigned x, unsigned) { return std::uint8_t(x * 50); });
    // The PNG is encoded into a FreeImage memory stream, so DecodeBuffer gets real encoded bytes
    // without a file.
    FIMEMORY* memory = FreeImage_OpenMemory();
    ASSERT_TRUE(FreeImage_SaveToMemory(FIF_PNG, source.get(), memory, 0));
    BYTE* data = nullptr;
    DWORD size = 0;
    // data points into the stream's own storage and stays valid only until CloseMemory below,
    // which is why the decode and the comparison come first.
    ASSERT_TRUE(FreeImage_AcquireMemory(memory, &data, &size));
    auto result = document::DecodeBuffer(reinterpret_cast<const std::byte*>(data), size, 0);
    ASSERT_EQ(result.status, LoadStatus::kLoaded);
    EXPECT_TRUE(test_support::SamePixels(result.bitmap.get(), source.get()));
    FreeImage_CloseMemory(memory);

    const char text[] = "plain text";
    // sizeof includes the terminating zero, so 11 bytes are given; none of them match a known
    // signature.
    EXPECT_EQ(document::DecodeBuffer(reinterpret_cast<const std::byte*>(text), sizeof text, 0).status,
              LoadStatus::kNotIdentified);
    // An empty buffer with a null pointer is reported like unknown content rather than as a
    // damaged file.
    EXPECT_EQ(document::DecodeBuffer(nullptr, 0, 0).status, LoadStatus::kNotIdentified);
}

// The program's own library decodes nothing: until a decoder is installed
// (the program's helper, or one a test gives) an open says so and keeps
// the image.
TEST(LoadWithoutADecoder, SaysSoAndKeepsTheImage)
{
    test_support::TempDir dir;
    auto colour = test_support::MakeColour(4, 4, 24, [](unsigned, unsigned) { return Rgb(1, 2, 3); });
    ASSERT_TRUE(test_support::SaveAs(colour.get(), dir.File("picture.png")));
    TFreeBitmap image;
    ASSERT_TRUE(image.Replace(test_support::MakeGrey8(3, 2, [](unsigned, unsigned) { return 42; })));
    FIBITMAP* before = image.Dib();
    EXPECT_EQ(image.Load(dir.File("picture.png"), 0), LoadStatus::kNoDecoder);
    // The same FIBITMAP pointer afterwards shows that the held image was neither replaced nor
    // reallocated.
    EXPECT_EQ(image.Dib(), before);
}

// Each way an open can fail has a text of its own; the decoder's failures
// say what happened to it, not that the file is damaged.
TEST(LoadFailureMessage, EachFailureSaysWhatHappened)
{
    struct Case {
        LoadStatus status;
        const char* says;
    };
    // One case per status, each with a phrase that must appear in its text.
    const Case cases[] = {
        {LoadStatus::kUnreadable, "文件不存在或无法读取"},
        {LoadStatus::kNotIdentified, "无法识别"},
        {LoadStatus::kNotReadable, "不支持读取"},
        {LoadStatus::kDamaged, "文件已损坏，无法读取图像。"},
        {LoadStatus::kTooLarge, "图像太大"},
        {LoadStatus::kTimedOut, "超过了时限，文件可能太大或已损坏"},
        {LoadStatus::kNoProcess, "进程数已达上限"},
        {LoadStatus::kNoMemory, "内存不足"},
        {LoadStatus::kNoDecoder, "图像解码程序"},
    };
    std::set<QString> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const QString text = document::LoadFailureMessage(c.status, QStringLiteral("/tmp/a.png"));
        // Every text starts with the same lead that quotes the path it was given.
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法打开图像文件“/tmp/a.png”：")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        // Only kDamaged may use the damaged-file phrase; the other statuses must not blame the
        // file.
        EXPECT_TRUE(c.status == LoadStatus::kDamaged || !text.contains(QStringLiteral("文件已损坏")));
        texts.insert(text);
    }
    // The set drops duplicates, so equal sizes mean no two statuses share a text.
    EXPECT_EQ(texts.size(), std::size(cases));
}

}  // namespace
