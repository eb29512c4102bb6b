#include "shell/main_form.h"

#include "document/free_win_bitmap.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace {

// Answers the window's real dialogs as they come up: `onFileDialog` fills in
// the save dialog and accepts it; message boxes are noted and closed.
class DialogDriver {
public:
    explicit DialogDriver(std::function<void(QFileDialog&)> onFileDialog)
        : onFileDialog_(std::move(onFileDialog))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(20);
    }

    QStringList messages;
    int fileDialogs = 0;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ++fileDialogs;
            // selectFile() leaves the name field alone while it has the
            // focus, as it has once the dialog is active: typing is the
            // user's, not ours to overwrite.
            if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
            onFileDialog_(*dialog);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the OK button
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->accept();
        }
    }

    std::function<void(QFileDialog&)> onFileDialog_;
    QTimer timer_;
};

QString PngFilter(const QFileDialog& dialog)
{
    for (const QString& filter : dialog.nameFilters())
        if (filter.contains(QStringLiteral("*.png"))) return filter;
    return {};
}

// With the program's own dialogs: a name typed without an extension gets the
// default ".jpg" and is saved as JPEG, whichever filter entry is chosen, and
// the next save starts from the entry and the name chosen last time.
TEST(SaveDialog, ATypedNameWithoutExtensionIsSavedAsJpegAndTheEntryIsKept)
{
    test_support::TempDir dir;
    TFrm_Main window;
    ASSERT_TRUE(window.Bitmap().Replace(test_support::MakeColour(16, 12, 24, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 15), std::uint8_t(y * 20), 60);
    })));
    QAction* save = window.findChild<QAction*>(QStringLiteral("mniSave"));
    ASSERT_NE(save, nullptr);

    QString chosenFilter;
    {
        DialogDriver driver([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("jpg"));
            chosenFilter = PngFilter(dialog);
            dialog.selectNameFilter(chosenFilter);
            dialog.setDirectory(QString::fromStdString(dir.Path()));
            dialog.selectFile(QStringLiteral("picture"));
        });
        save->trigger();
        EXPECT_EQ(driver.fileDialogs, 1);
        EXPECT_EQ(driver.messages, QStringList{QStringLiteral("保存成功！")});
    }
    ASSERT_FALSE(chosenFilter.isEmpty());
    const std::string saved = dir.File("picture.jpg");
    EXPECT_EQ(FreeImage_GetFileType(saved.c_str(), 0), FIF_JPEG);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("picture"))));

    DialogDriver again([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.selectedNameFilter(), chosenFilter);
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(dialog.selectedFiles()[0]).fileName(), QStringLiteral("picture.jpg"));
        // A new name: saving over picture.jpg would ask first (tested on a
        // real display, where the question can be answered).
        dialog.selectFile(QStringLiteral("second"));
    });
    save->trigger();
    EXPECT_EQ(again.fileDialogs, 1);
    EXPECT_EQ(again.messages, QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(FreeImage_GetFileType(dir.File("second.jpg").c_str(), 0), FIF_JPEG);
}

}  // namespace
