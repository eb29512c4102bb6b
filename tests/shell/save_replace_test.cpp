// Saving over an existing file with the program's own save dialog on a real
// X display: the dialog asks first, in the user's language; "No" keeps the
// file and the dialog open, "Yes" replaces it.
#include "document/free_win_bitmap.h"
#include "shell/main_form.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

namespace {

QByteArray Contents(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the real dialogs as they come up. The file dialog gets `name` in
// `folder` and is accepted; the question about replacing is noted and
// answered with `answer`; after a "No" the file dialog is cancelled; the
// program's own message boxes are noted and closed.
class ReplaceDriver {
public:
    ReplaceDriver(QString folder, QString name, QMessageBox::StandardButton answer)
        : folder_(std::move(folder)), name_(std::move(name)), answer_(answer)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(50);
    }

    QStringList questions;
    QStringList messages;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // A few ticks first: the dialog settles (its folder view loads)
            // before the name is typed, as it would for a user.
            if (++ticksSeen_ < 4) return;
            if (!filled_) {
                filled_ = true;
                // Typed into the name field, as a user does, the moment before
                // accepting: the dialog's folder view loads in the background
                // and would otherwise select the last file again. Accepted from
                // the event loop: the question it may raise runs a modal loop
                // of its own, which this timer must be free to answer.
                const QString typed = folder_ + QLatin1Char('/') + name_;
                QMetaObject::invokeMethod(
                    dialog,
                    [dialog, typed] {
                        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        ASSERT_NE(edit, nullptr);
                        edit->setText(typed);
                        static_cast<QDialog*>(dialog)->accept();
                    },
                    Qt::QueuedConnection);
            } else if (answered_) {
                dialog->reject();  // still open after "No"
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (qobject_cast<QFileDialog*>(box->parentWidget())) {
                questions << box->text();
                answered_ = true;
                box->button(answer_)->click();
            } else {
                messages << box->text();
                box->accept();
            }
        }
    }

    QString folder_, name_;
    QMessageBox::StandardButton answer_;
    int ticksSeen_ = 0;
    bool filled_ = false;
    bool answered_ = false;
    QTimer timer_;
};

TEST(SaveReplace, TheSaveDialogAsksBeforeReplacingAFile)
{
    // The question in the user's language, as the program installs it.
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&chinese);

    test_support::TempDir dir;
    const std::string path = dir.File("picture.png");
    {
        QFile old(QString::fromStdString(path));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's earlier file");
    }
    const QByteArray before = Contents(path);

    TFrm_Main window;
    ASSERT_TRUE(window.Bitmap().Replace(test_support::MakeColour(16, 12, 24, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 15), std::uint8_t(y * 20), 60);
    })));
    QAction* save = window.findChild<QAction*>(QStringLiteral("mniSave"));
    ASSERT_NE(save, nullptr);
    const QString folder = QString::fromStdString(dir.Path());

    {
        ReplaceDriver no(folder, QStringLiteral("picture.png"), QMessageBox::No);
        save->trigger();
        ASSERT_EQ(no.questions.size(), 1);
        EXPECT_TRUE(no.questions[0].contains(QStringLiteral("picture.png")))
            << no.questions[0].toStdString();
        const QString english = QStringLiteral("already exists");
        EXPECT_FALSE(no.questions[0].contains(english))
            << "untranslated: " << no.questions[0].toStdString();
        EXPECT_TRUE(no.messages.isEmpty());
        EXPECT_EQ(Contents(path), before);
    }
    {
        ReplaceDriver yes(folder, QStringLiteral("picture.png"), QMessageBox::Yes);
        save->trigger();
        EXPECT_EQ(yes.questions.size(), 1);
        EXPECT_EQ(yes.messages, QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_PNG);
    }
    {
        // A new name is saved without a question.
        ReplaceDriver fresh(folder, QStringLiteral("new.png"), QMessageBox::No);
        save->trigger();
        EXPECT_TRUE(fresh.questions.isEmpty());
        EXPECT_EQ(fresh.messages, QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(FreeImage_GetFileType(dir.File("new.png").c_str(), 0), FIF_PNG);
    }
    QCoreApplication::removeTranslator(&chinese);
}

}  // namespace
