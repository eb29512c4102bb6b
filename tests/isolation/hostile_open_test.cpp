// A 783-byte bitmap whose header claims 67 108 901 x 29 pixels of 16 bits
// (3.9 GB) once made the program allocate and zero that much on the GUI
// thread, freeze for half a minute and then hold it. Opened or pasted, it
// must now be refused with a warning, quickly, with the event loop served,
// the held image kept and the program's memory nowhere near the claim.
#include "support/process_memory.h"
#include "document/clipboard_commands.h"
#include "document/open_command.h"
#include "isolation/isolated_decoder.h"
#include "isolation/wire_record.h"
#include "platform/file_dialog_settings.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <QMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using test_support::StatusKiB;

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 67108901, kHeight = 29;

std::string HostileBitmap()
{
    std::string bytes(783, '\0');
    const auto put = [&bytes](std::size_t at, auto value) {
        std::memcpy(bytes.data() + at, &value, sizeof value);
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put(2, std::uint32_t(783));
    put(10, std::uint32_t(54));  // pixels right after the two headers
    put(14, std::uint32_t(40));  // BITMAPINFOHEADER
    put(18, std::int32_t(kWidth));
    put(22, std::int32_t(kHeight));
    put(26, std::uint16_t(1));   // planes
    put(28, std::uint16_t(16));  // bits per pixel, 5-5-5 without masks
    for (std::size_t i = 54; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    return bytes;
}

// Starts a new peak of resident memory from the current size; false where
// the kernel does not allow it (the peak is then the run's).
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

class ForeignClipboard final : public platform::Clipboard {
public:
    bool Offer(const std::vector<Item>&) override { return false; }
    QStringList Formats() override { return data.keys(); }
    QByteArray Data(const QString& mimeType) override { return data.value(mimeType); }
    QMap<QString, QByteArray> data;
};

TEST(HostileImages, TheWideBitmapIsRefusedOpenedOrPastedWithTheImageKept)
{
    const isolation::IsolationLimits limits;
    const isolation::BitmapShape claimed{
        FIT_BITMAP, kWidth, kHeight, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK};
    if (isolation::PixelBytes(claimed) <= limits.pixelBytes)
        GTEST_SKIP() << "this machine's memory admits the claimed 3.9 GB of pixels";

    test_support::TempDir folder;
    const std::string path = folder.File("wide.bmp");
    const std::string bytes = HostileBitmap();
    std::ofstream(path, std::ios::binary) << bytes;

    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""), limits);
    Clock::time_point lastTurn;
    Clock::duration longestWithoutTurn{};
    decoder.SetWaitHook([&] {
        longestWithoutTurn = std::max(longestWithoutTurn, Clock::now() - lastTurn);
        lastTurn = Clock::now();
    });
    document::SetActiveDecoder(&decoder);

    test_support::FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeColour(
        9, 7, 24, [](unsigned x, unsigned y) { return test_support::Rgb(x, y, 3); })));
    const std::uint64_t generation = window.bitmap.Generation();
    platform::FileDialogSettings OD;
    document::InitOpenDialog(OD);
    ForeignClipboard clipboard;
    clipboard.data[QStringLiteral("image/bmp")] = QByteArray(bytes.data(), qsizetype(bytes.size()));

    const struct {
        const char* how;
        std::function<void()> command;
        QString warning;
    } cases[] = {
        {"opened",
         [&] {
             window.dialogs.AnswerFileDialog(QString::fromStdString(path));
             document::mnuFileOpenClick(window, OD);
         },
         QStringLiteral("无法打开图像文件“%1”：图像太大，超出本程序可用的内存。")
             .arg(QString::fromStdString(path))},
        {"pasted", [&] { document::btnPasteClick(window, clipboard); },
         QStringLiteral("剪贴板上的图像太大，超出本程序可用的内存，无法粘贴。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        window.dialogs.messages.clear();
        const bool peakReset = ResetPeak();
        const long before = StatusKiB("VmRSS:");
        const Clock::time_point start = lastTurn = Clock::now();
        longestWithoutTurn = {};
        c.command();
        const Clock::time_point end = Clock::now();
        longestWithoutTurn = std::max(longestWithoutTurn, end - lastTurn);

        ASSERT_EQ(window.dialogs.messages.size(), 1u);
        EXPECT_EQ(window.dialogs.messages[0].text, c.warning);
        EXPECT_EQ(window.dialogs.messages[0].icon, platform::MessageIcon::kWarning);
        // The generation, unlike the handle, cannot be reused by a new image.
        EXPECT_EQ(window.bitmap.Generation(), generation);
        EXPECT_EQ(window.bitmap.GetWidth(), 9u);
        EXPECT_LT(end - start, limits.timeLimit);
        EXPECT_LT(longestWithoutTurn, std::chrono::seconds(2)) << "the event loop was starved";
        const long peak = StatusKiB("VmHWM:");
        EXPECT_LT(peak, 1024 * 1024) << "peak resident memory " << peak << " KiB";
        if (peakReset) {
            EXPECT_LT(peak - before, 128 * 1024) << "the program allocated for the claim";
        }
    }
    document::SetActiveDecoder(nullptr);
}

}  // namespace
