// Files that reach the window from outside its open dialog: named on the
// command line or dropped on the window. Both take the open command's road.
#include "shell/main_form_fixture.h"

#include "document/common.h"
#include "document/free_win_bitmap.h"
#include "shell/dropped_file.h"
#include "support/bitmap_compare.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

namespace {

// What a window shows and has captured after an open.
struct Outcome {
    bool valid;
    bool imageMenu;
    // Panel 1 and panel 2 text: the size and the depth.
    QString size, depth;
    bool histValid;
    int bpp, resX, resY;
    // Texts of the recorded warnings, in order.
    std::vector<QString> messages;
};

// Reads the bitmap, the panels, the stored histogram flag, depth and resolution. The caller passes
// the image-menu state, reading it from its own window's action.
Outcome OutcomeOf(TFrm_Main& window, bool imageMenu, const test_support::RecordingDialogs& dialogs)
{
    Outcome o{window.Bitmap().IsValid(),
              imageMenu,
              window.PanelText(1),
              window.PanelText(2),
              ImgHistValid,
              ImgBpp,
              ImgResX,
              ImgResY,
              {}};
    for (const auto& m : dialogs.messages) o.messages.push_back(m.text);
    return o;
}

// Field-by-field equality over the whole snapshot, messages included.
bool operator==(const Outcome& a, const Outcome& b)
{
    return a.valid == b.valid && a.imageMenu == b.imageMenu && a.size == b.size && a.depth == b.depth &&
           a.histValid == b.histValid && a.bpp == b.bpp && a.resX == b.resX && a.resY == b.resY &&
           a.messages == b.messages;
}

// Two fresh windows take the same file: one through its open dialog, one
// named from outside. Panels, menu, facts, image and warnings agree.
TEST_F(MainFormTest, ANamedFileOpensAsTheOpenCommandOpensIt)
{
    // A file that exists but cannot decode, next to a missing one, so both warnings are compared.
    FILE* f = std::fopen(dir.File("broken.jpg").c_str(), "wb");
    std::fputs("not really a jpeg", f);
    std::fclose(f);
    const std::string files[] = {WritePicture(64, 48, 24, "photo.png"),
                                 WritePicture(30, 20, 8, "grey.png"), dir.File("broken.jpg"),
                                 dir.File("missing.png")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const QString name = QString::fromStdString(file);
        const auto menuOf = [](TFrm_Main& w) {
            return w.findChild<QAction*>(QStringLiteral("mnuImage"))->isEnabled();
        };

        // A fresh window and dialogs per side and per file, so neither side inherits the other's
        // last file or state.
        test_support::RecordingDialogs chooserDialogs;
        TFrm_Main chooser(&chooserDialogs);
        chooserDialogs.AnswerFileDialog(name);
        chooser.findChild<QAction*>(QStringLiteral("mnuFileOpen"))->trigger();
        const Outcome chosen = OutcomeOf(chooser, menuOf(chooser), chooserDialogs);
        // Copied before the second window opens, since both windows write the same stored counts.
        const auto chosenHist = ImgHist;
        ImgHistValid = !ImgHistValid;  // so that the second open must set it again

        test_support::RecordingDialogs namedDialogs;
        TFrm_Main named(&namedDialogs);
        named.OpenFile(name);
        if (!chosen.valid) ImgHistValid = !ImgHistValid;  // a failed open leaves the facts alone
        EXPECT_TRUE(OutcomeOf(named, menuOf(named), namedDialogs) == chosen);
        EXPECT_EQ(ImgHist, chosenHist);
        // Load time differs between runs, so only whether panel 0 was written is compared.
        EXPECT_EQ(named.PanelText(0).isEmpty(), chooser.PanelText(0).isEmpty());
        if (chosen.valid) test_support::ExpectSameBitmap(chooser.Bitmap().Dib(), named.Bitmap().Dib());
        EXPECT_TRUE(namedDialogs.fileDialogs.empty());  // no dialog was shown for it
        // Each good file gives no warning and each bad one exactly one.
        EXPECT_EQ(chosen.messages.size(), chosen.valid ? 0u : 1u);
    }
}

TEST_F(MainFormTest, TheOpenDialogStartsFromTheNamedFile)
{
    const std::string path = WritePicture(5, 5, 24, "named.png");
    // Opening by name records the file too, so the later cancelled dialog starts from it and the
    // 5x5 image stays.
    window.OpenFile(QString::fromStdString(path));
    EXPECT_EQ(window.PanelText(1), QStringLiteral("5x5"));
    Action("mnuFileOpen")->trigger();  // cancelled
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, QString::fromStdString(path));
    EXPECT_EQ(window.PanelText(1), QStringLiteral("5x5"));
}

// A format is set only when given, so cases can carry only URLs, only text, or nothing; the caller
// owns the result.
QMimeData* UrlData(const QList<QUrl>& urls, const QString& text = {})
{
    auto* data = new QMimeData;
    if (!urls.isEmpty()) data->setUrls(urls);
    if (!text.isEmpty()) data->setText(text);
    return data;
}

TEST(DroppedFile, NamesOneLocalFileAndNothingElse)
{
    const struct {
        const char* name;
        QList<QUrl> urls;
        QString text;
        QString file;
    } cases[] = {
        {"one local file", {QUrl::fromLocalFile("/tmp/a b/photo.png")}, {}, "/tmp/a b/photo.png"},
        {"a folder", {QUrl::fromLocalFile(QDir::tempPath())}, {}, {}},
        {"two local files",
         {QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.png")},
         {},
         {}},
        {"a web address", {QUrl("https://example.org/photo.png")}, {}, {}},
        {"text naming a file", {}, "/tmp/photo.png", {}},
        {"nothing", {}, {}, {}},
    };
    // Only a single local file yields its path; a folder, two files, a web address, plain text or
    // empty data all yield an empty string.
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> data(UrlData(c.urls, c.text));
        EXPECT_EQ(DroppedFile(data.get()), c.file) << c.name;
    }
    // No data at all also names nothing.
    EXPECT_EQ(DroppedFile(nullptr), QString());
}

// Drags as the platform delivers them to the window: entering, then the drop.
class DropTest : public MainFormTest {
protected:
    // Sends enter, then drop, as the platform would. Returns false with no drop sent if the window
    // refuses the enter; otherwise returns whether the drop was accepted.
    bool Drop(const QList<QUrl>& urls, const QString& text = {})
    {
        std::unique_ptr<QMimeData> data(UrlData(urls, text));
        const QPointF where(window.width() / 2, window.height() / 2);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction | Qt::LinkAction, data.get(),
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted()) return false;
        // The drop carries the action the window chose while handling the enter.
        QDropEvent drop(where, enter.dropAction(), data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        // Lets any posted work from the drop finish before the caller inspects the window.
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }
};

TEST_F(DropTest, OneDroppedLocalFileOpensAsTheOpenCommandOpensIt)
{
    EXPECT_TRUE(window.acceptDrops());
    ImgHistValid = false;
    const std::string path = WritePicture(64, 48, 24, "dropped.png");
    // The window is expected to accept a single local file at both the enter and the drop.
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(path))}));
    EXPECT_TRUE(window.Bitmap().IsValid());
    EXPECT_TRUE(ImageMenuEnabled());
    EXPECT_TRUE(window.PanelText(0).startsWith(QStringLiteral("加载用时： ")));
    EXPECT_EQ(window.PanelText(1), QStringLiteral("64x48"));
    EXPECT_EQ(window.PanelText(2), QStringLiteral("图像位深：24"));
    EXPECT_TRUE(ImgHistValid);
    EXPECT_EQ(ImgResY, 300);
    EXPECT_TRUE(dialogs.messages.empty());

    // A dropped file that cannot be opened gets the open command's warning.
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(dir.File("missing.png")))}));
    // The drop is still accepted; the failure surfaces as the one warning, naming the file.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("missing.png")));
    // The earlier 64x48 image survives the failed open.
    EXPECT_EQ(window.PanelText(1), QStringLiteral("64x48"));

    Action("mnuFileOpen")->trigger();  // starts from the last dropped file
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, QString::fromStdString(dir.File("missing.png")));
}

TEST_F(DropTest, OtherDropsAreRefusedAndChangeNothing)
{
    const QString a = QString::fromStdString(WritePicture(8, 8, 24, "a.png"));
    const QString b = QString::fromStdString(WritePicture(9, 9, 24, "b.png"));
    // Two files, a web address and bare text are each refused, checked at the enter or the drop.
    EXPECT_FALSE(Drop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/a.png"))}));
    EXPECT_FALSE(Drop({}, a));
    // None of the refusals opened an image, wrote the size panel or raised a warning.
    EXPECT_FALSE(window.Bitmap().IsValid());
    EXPECT_TRUE(window.PanelText(1).isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
