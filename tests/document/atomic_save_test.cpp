#include "document/save_command.h"

#include "document/image_encoder.h"
#include "isolation/isolated_encoder.h"

#include "support/fake_window.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/test_images.h"
#include "save_messages.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A save writes the whole file or leaves the folder as it was.
namespace {

using pixels::BitmapPtr;
using save_messages::kCannotHold;
using save_messages::kSaved;
using save_messages::kWriteFailed;
using test_support::FakeWindow;
using test_support::Listing;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

// Noise, so that no writer compresses it under the size limit below.
BitmapPtr Photo(unsigned bpp = 24, unsigned width = 120, unsigned height = 90)
{
    return test_support::MakeColour(width, height, bpp, [](unsigned x, unsigned y) {
        std::uint32_t h = (x * 73856093u) ^ (y * 19349663u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return test_support::Rgb(std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16),
                                 std::uint8_t(h >> 24));
    });
}

std::string OldBytes()
{
    std::string bytes(112525, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
    return bytes;
}

// Saves through the command; returns the one message it showed.
QString Save(FakeWindow& window, const std::string& path)
{
    window.dialogs.AnswerFileDialog(QString::fromStdString(path));
    platform::FileDialogSettings dlgSave;
    document::mniSaveClick(window, dlgSave);
    return window.dialogs.messages.size() == 1 ? window.dialogs.messages[0].text
                                               : QStringLiteral("<none or many>");
}

struct FailureCase {
    const char* name;
    const char* fileName;
    std::function<BitmapPtr()> make;
    bool existing;
    bool diskFull;
    const QString* message;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedSave : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedSave, LeavesAnExistingFileByteForByteAndNothingNew)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File(c.fileName);
    const std::string old = OldBytes();
    if (c.existing) WriteBytes(path, old, 0640);
    const std::vector<std::string> before = Listing(dir.Path());
    FakeWindow window;
    window.bitmap.Replace(c.make());

    QString message;
    {
        std::unique_ptr<test_support::FileSizeLimit> limit;
        if (c.diskFull) limit = std::make_unique<test_support::FileSizeLimit>(512);
        message = Save(window, path);
    }

    EXPECT_EQ(message.toStdString(), c.message->toStdString());
    EXPECT_EQ(Listing(dir.Path()), before);
    if (c.existing) {
        EXPECT_TRUE(ReadBytes(path) == old);
        EXPECT_EQ(test_support::ModeOf(path), 0640u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSave,
    ::testing::Values(
        // The disk fills up under every kind of writer, over a file and to a
        // new name; some writers notice, the rest are caught on the way out.
        FailureCase{"DiskFullJpegOverFile", "holiday.jpg", [] { return Photo(); }, true, true,
                    &kWriteFailed},
        FailureCase{"DiskFullJpegNewName", "holiday.jpg", [] { return Photo(); }, false, true,
                    &kWriteFailed},
        FailureCase{"DiskFullPngOverFile", "a.png", [] { return Photo(32); }, true, true, &kWriteFailed},
        FailureCase{"DiskFullPngNewName", "a.png", [] { return Photo(32); }, false, true, &kWriteFailed},
        FailureCase{"DiskFullBmpOverFile", "a.bmp", [] { return Photo(); }, true, true, &kWriteFailed},
        FailureCase{"DiskFullTiffOverFile", "a.tif", [] { return Photo(); }, true, true, &kWriteFailed},
        FailureCase{"DiskFullTargaOverFile", "a.tga", [] { return Photo(32); }, true, true,
                    &kWriteFailed},
        FailureCase{"DiskFullPpmOverFile", "a.ppm", [] { return Photo(); }, true, true, &kWriteFailed},
        FailureCase{"DiskFullXpmOverFile", "a.xpm", [] { return Photo(); }, true, true, &kWriteFailed},
        FailureCase{"DiskFullIconOverFile", "a.ico", [] { return Photo(32, 64, 64); }, true, true,
                    &kWriteFailed},
        // What a writer is known to fail on is refused before anything is
        // written: the 32-bit image over a JPEG, the odd-sized icon.
        FailureCase{"Rgba32OverJpeg", "holiday.jpg", [] { return Photo(32); }, true, false,
                    &kCannotHold},
        FailureCase{"IconOfOddSizeOverFile", "a.ico", [] { return Photo(32, 7, 5); }, true, false,
                    &kCannotHold},
        FailureCase{"JpegXrNewName", "a.jxr", [] { return Photo(); }, false, false, &kCannotHold},
        FailureCase{"SmallJpeg2000NewName", "a.jp2", [] { return Photo(24, 20, 20); }, false, false,
                    &kCannotHold}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicSave, ASaveOverAFolderLeavesTheFolder)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("folder.png").c_str(), 0755), 0);
    FakeWindow window;
    window.bitmap.Replace(Photo());
    EXPECT_EQ(Save(window, dir.File("folder.png")).toStdString(), kWriteFailed.toStdString());
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"folder.png"});
    EXPECT_TRUE(Listing(dir.File("folder.png")).empty());
}

TEST(AtomicSave, SuccessReplacesTheFileAndKeepsItsMode)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0664)}) {
        TempDir dir;
        const std::string path = dir.File("holiday.png");
        WriteBytes(path, OldBytes(), mode);
        FakeWindow window;
        window.bitmap.Replace(Photo(32));

        EXPECT_EQ(Save(window, path).toStdString(), kSaved.toStdString());

        EXPECT_EQ(test_support::ModeOf(path), mode);
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"holiday.png"});
        BitmapPtr back(FreeImage_Load(FIF_PNG, path.c_str(), 0));
        ASSERT_TRUE(back);
        EXPECT_TRUE(test_support::SamePixels(back.get(), window.bitmap.Dib()));
    }
}

TEST(AtomicSave, SavingThroughALinkReplacesTheFileItNames)
{
    TempDir dir;
    const std::string real = dir.File("图像.bmp");
    WriteBytes(real, OldBytes(), 0600);
    ASSERT_EQ(symlink("图像.bmp", dir.File("link.bmp").c_str()), 0);
    FakeWindow window;
    window.bitmap.Replace(Photo());

    EXPECT_EQ(Save(window, dir.File("link.bmp")).toStdString(), kSaved.toStdString());

    struct stat info {};
    ASSERT_EQ(lstat(dir.File("link.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(FreeImage_GetFileType(real.c_str(), 0), FIF_BMP);
    EXPECT_EQ(test_support::ModeOf(real), 0600u);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"link.bmp", "图像.bmp"}));
}

// Permissions bind only an unprivileged user, so the save runs as one: a
// writable file in a folder the user cannot write is rewritten in place.
TEST(AtomicSave, WritableFileInAFolderWithoutWritePermissionIsSaved)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string path = dir.File("kept.png");
    WriteBytes(path, OldBytes(), 0666);
    EXPECT_TRUE(test_support::AsNobody([&] {
        FakeWindow window;
        window.bitmap.Replace(Photo());
        return Save(window, path) == kSaved;
    }));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"kept.png"});
    EXPECT_EQ(test_support::ModeOf(path), 0666u);
    BitmapPtr back(FreeImage_Load(FIF_PNG, path.c_str(), 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(FreeImage_GetWidth(back.get()), 120u);
}

// A helper whose writer goes wrong: the warning, the image as it was, an
// existing file byte for byte, nothing new in the folder.
TEST(AtomicSave, AWriterThatCrashesAbortsOrHangsLeavesImageAndFile)
{
    const std::pair<const char*, const char*> helpers[] = {
        {"crashes", "kill -SEGV $$"},
        {"aborts", "kill -ABRT $$"},
        {"hangs", "exec sleep 60"},
    };
    for (const auto& [name, script] : helpers) {
        TempDir dir;
        const std::string helper = dir.File("helper");
        WriteBytes(helper, std::string("#!/bin/sh\n") + script + "\n", 0755);
        isolation::IsolatedEncoder standIn(helper, std::chrono::milliseconds(1000));
        document::ImageEncoder* const installed = document::ActiveEncoder();
        document::SetActiveEncoder(&standIn);
        const std::string path = dir.File("holiday.jpg");
        WriteBytes(path, OldBytes(), 0640);
        FakeWindow window;
        window.bitmap.Replace(Photo());
        BitmapPtr copy(FreeImage_Clone(window.bitmap.Dib()));
        const auto generation = window.bitmap.Generation();

        const QString message = Save(window, path);
        document::SetActiveEncoder(installed);

        EXPECT_EQ(message.toStdString(), kWriteFailed.toStdString()) << name;
        EXPECT_EQ(window.bitmap.Generation(), generation) << name;
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), copy.get())) << name;
        EXPECT_TRUE(ReadBytes(path) == OldBytes()) << name;
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"helper", "holiday.jpg"})) << name;
    }
}

// A 200 x 150 grey image saved as TIFF over a file under file-size limits
// from none to past its size (where the library's writer once crashed the
// program): either the new file whole and the message of
// success, or the warning and the old file byte for byte; never anything
// else in the folder, and the program goes on.
TEST(AtomicSave, TiffUnderEveryFileSizeLimit)
{
    TempDir dir;
    const std::string path = dir.File("grey.tif");
    BitmapPtr grey = test_support::MakeGrey8(200, 150, [](unsigned x, unsigned y) {
        return std::uint8_t((x * 2654435761u ^ y * 40503u) >> 7);
    });
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, grey.get(), dir.File("reference.tif").c_str(), 0));
    const std::string reference = ReadBytes(dir.File("reference.tif"));
    std::remove(dir.File("reference.tif").c_str());
    int saved = 0, refused = 0;
    // Past the image's own size too: it goes to the helper in a memory
    // file, which the limit binds as well.
    const rlim_t end = std::max<rlim_t>(reference.size(), 200 * 150 + 1024) + 4096;
    for (rlim_t limit = 0; limit < end; limit += 997) {
        WriteBytes(path, OldBytes(), 0644);
        FakeWindow window;
        window.bitmap.Replace(BitmapPtr(FreeImage_Clone(grey.get())));
        QString message;
        {
            test_support::FileSizeLimit sizeLimit(limit);
            message = Save(window, path);
        }
        if (message == kSaved) {
            ++saved;
            EXPECT_TRUE(ReadBytes(path) == reference) << limit;
        } else {
            ++refused;
            EXPECT_EQ(message.toStdString(), kWriteFailed.toStdString()) << limit;
            EXPECT_TRUE(ReadBytes(path) == OldBytes()) << limit;
        }
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"grey.tif"}) << limit;
    }
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
}

// With the signal's default action a write beyond the file-size limit would
// end the process; a save never makes one.
TEST(AtomicSave, ASaveBeyondTheFileSizeLimitDoesNotRaiseTheSignal)
{
    TempDir dir;
    // XPM spells each colour out: the file is several times the pixels.
    const std::string path = dir.File("holiday.xpm");
    WriteBytes(path, OldBytes(), 0644);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        FakeWindow window;
        window.bitmap.Replace(Photo());
        // Room for the image on its way to the helper, not for the file.
        const rlimit limit{60000, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Save(window, path) == kWriteFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadBytes(path) == OldBytes());
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"holiday.xpm"});
}

}  // namespace
