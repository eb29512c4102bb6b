#include "dialogs/img_info.h"

#include "dialogs/histogram_chart.h"
#include "document/common.h"
#include "support/file_checks.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>

#include <FreeImage.h>

#include <sys/stat.h>

#include <string>
#include <vector>

// The chart export writes the whole picture or leaves the folder as it was.
namespace {

using platform::MessageIcon;
using test_support::Listing;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;
using Shown = struct test_support::RecordingDialogs::Message;

const QString kExported = QStringLiteral("直方图保存成功！");
const std::string kOld = "an older picture";

// The text the export showed before it wrote through a temporary: opening
// the name itself for writing, and the system's reason.
QString CreateError(const QString& name)
{
    QFile file(name);
    EXPECT_FALSE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    return QStringLiteral("Cannot create file \"%1\". %2").arg(name, file.errorString());
}

class ChartExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ImgHist;
        ImgHist = {};
        ImgHist[7] = 3;
        ImgHist[200] = 1;
    }
    void TearDown() override { ImgHist = saved_; }

    // Exports to `path`; the one message shown, or a marker when there were
    // none or several.
    Shown Export(const std::string& path)
    {
        user.messages.clear();
        user.AnswerFileDialog(QString::fromStdString(path));
        dialog.btnSave->click();
        if (user.messages.size() != 1)
            return {QStringLiteral("<none or many>"), {}, MessageIcon::kWarning};
        return user.messages[0];
    }

    dialogs::Histogram saved_{};
    test_support::RecordingDialogs user;
    TFrm_ImgInfo dialog{nullptr, &user};
};

TEST_F(ChartExport, FailedWriteLeavesAnExistingFileByteForByteAndNothingNew)
{
    for (const bool existing : {true, false}) {
        TempDir dir;
        const std::string path = dir.File("chart.bmp");
        if (existing) WriteBytes(path, kOld, 0640);
        const std::vector<std::string> before = Listing(dir.Path());

        Shown shown;
        {
            test_support::FileSizeLimit diskFull(1000);
            shown = Export(path);
        }

        const QString name = QString::fromStdString(path);
        EXPECT_EQ(shown.text.toStdString(),
                  QStringLiteral("Cannot write file \"%1\". File too large").arg(name).toStdString());
        EXPECT_EQ(shown.icon, MessageIcon::kError);
        EXPECT_EQ(Listing(dir.Path()), before) << existing;
        if (existing) {
            EXPECT_EQ(ReadBytes(path), kOld);
            EXPECT_EQ(test_support::ModeOf(path), 0640u);
        }
    }
}

TEST_F(ChartExport, SuccessReplacesTheFileAndKeepsItsMode)
{
    TempDir dir;
    const std::string path = dir.File("直方图.bmp");
    WriteBytes(path, kOld, 0604);

    EXPECT_EQ(Export(path).text.toStdString(), kExported.toStdString());

    EXPECT_EQ(test_support::ModeOf(path), 0604u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"直方图.bmp"});
    FIBITMAP* back = FreeImage_Load(FIF_BMP, path.c_str(), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(back), 512u);
    EXPECT_EQ(FreeImage_GetHeight(back), 193u);
    FreeImage_Unload(back);
}

// Where no file can be made, the message is the one opening the name itself
// gave.
TEST_F(ChartExport, NamesThatCannotBeWrittenGetTheMessagesTheyAlwaysGot)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("folder.bmp").c_str(), 0755), 0);
    const std::string cases[] = {dir.File("missing/chart.bmp"), dir.File("folder.bmp")};
    for (const std::string& path : cases) {
        const Shown shown = Export(path);
        EXPECT_EQ(shown.text.toStdString(), CreateError(QString::fromStdString(path)).toStdString());
        EXPECT_EQ(shown.icon, MessageIcon::kError);
    }
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"folder.bmp"});
    EXPECT_TRUE(Listing(dir.File("folder.bmp")).empty());
}

// Permissions bind only an unprivileged user, so the export runs as one. A
// file the user may write in a folder the user may not can no longer be
// replaced: there is no room beside it for the temporary.
// In a folder the user cannot write, a new file is refused with the
// system's reason, while a writable file there is rewritten in place.
TEST_F(ChartExport, FolderWithoutWritePermissionRefusesANewFileAndRewritesAWritableOne)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string kept = dir.File("kept.bmp");
    WriteBytes(kept, kOld, 0666);
    const std::string fresh = dir.File("new.bmp");
    EXPECT_TRUE(test_support::AsNobody([&] {
        const QString expected = CreateError(QString::fromStdString(fresh));
        return expected.endsWith(QStringLiteral(". Permission denied")) &&
               Export(fresh).text == expected && Export(kept).text == kExported;
    }));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"kept.bmp"});
    EXPECT_EQ(ReadBytes(kept).substr(0, 2), "BM");
    EXPECT_EQ(test_support::ModeOf(kept), 0666u);
}

}  // namespace
