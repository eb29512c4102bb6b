/*
 * Runs the open command and reports how it went. InitOpenDialog fills a shared settings object
 * once. mnuFileOpenClick gets a file name from the dialog and OpenNamedFile takes one from
 * outside, and both pass it to OpenChosenFile. That function times the load under a busy cursor,
 * then either warns with LoadFailureMessage's text or updates the menu, status panels, repaint,
 * histogram and image facts. The settings object lives across calls, so its filter and last file
 * name carry over from one open to the next.
 */
#include "document/open_command.h"

#include "document/common.h"
#include "document/document_window.h"
#include "document/free_utils.h"
#include "document/free_win_bitmap.h"
#include "platform/file_dialog_settings.h"
#include "platform/tick_count.h"

#include <QDir>

namespace document {

void InitOpenDialog(platform::FileDialogSettings& OD)
{
    OD.kind = platform::FileDialogSettings::Kind::kOpen;
    OD.title = QStringLiteral("Open file ...");
    // The filter comes from free_utils::OpenFilter as a std::string and is converted here.
    OD.filter = QString::fromStdString(free_utils::OpenFilter());
}

QString LoadFailureMessage(LoadStatus status, const QString& fileName)
{
    QString reason;
    // Every enumerator gets a reason; kLoaded shares the damaged-file text, so even a success
    // passed in by mistake yields a full sentence.
    switch (status) {
    case LoadStatus::kUnreadable: reason = QStringLiteral("文件不存在或无法读取。"); break;
    case LoadStatus::kNotIdentified: reason = QStringLiteral("无法识别的图像格式。"); break;
    case LoadStatus::kNotReadable: reason = QStringLiteral("不支持读取这种图像格式。"); break;
    case LoadStatus::kTooLarge: reason = QStringLiteral("图像太大，超出本程序可用的内存。"); break;
    case LoadStatus::kTimedOut:
        reason = QStringLiteral("解码用时超过了时限，文件可能太大或已损坏。");
        break;
    case LoadStatus::kNoProcess:
        reason = QStringLiteral("无法启动图像解码进程：系统的进程数已达上限。请关闭一些程序后再试。");
        break;
    case LoadStatus::kNoMemory:
        reason = QStringLiteral("无法启动图像解码进程：系统内存不足。请关闭一些程序后再试。");
        break;
    case LoadStatus::kNoDecoder:
        reason = QStringLiteral("找不到或无法运行图像解码程序，请重新安装本程序。");
        break;
    case LoadStatus::kDamaged:
    case LoadStatus::kLoaded: reason = QStringLiteral("文件已损坏，无法读取图像。"); break;
    }
    // %1 is the path with the platform's separators, %2 the reason chosen above.
    return QStringLiteral("无法打开图像文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason);
}

namespace {

// Loads OD's file and shows the outcome: the open command after its dialog.
void OpenChosenFile(DocumentWindow& window, const platform::FileDialogSettings& OD)
{
    TFreeWinBitmap& bitmap = window.Bitmap();
    // Declared outside the block so both outlive the busy cursor's scope and are still there for
    // the reporting below.
    LoadStatus status;
    std::uint32_t elapsed;
    {
        // The cursor is restored when the block ends, before any warning dialog appears.
        BusyCursor busy(window);
        const std::uint32_t t0 = platform::GetTickCount();
        // toStdString gives UTF-8, the encoding the load path expects; flag 0 asks for the
        // format's default loading.
        status = bitmap.Load(OD.fileName.toStdString(), 0);
        // Unsigned 32-bit subtraction stays right across a counter wrap: t0 = 0xFFFFFFF0 and an
        // end reading of 0x10 give 0x20, i.e. 32 ms.
        elapsed = platform::GetTickCount() - t0;
    }
    if (status != LoadStatus::kLoaded) {
        // The held image, status bar, facts and menu all stay as they were.
        window.Dialogs().Message(LoadFailureMessage(status, OD.fileName), QString(),
                                 platform::MessageIcon::kWarning);
        return;
    }

    // Enabled from IsValid rather than assumed from the kLoaded status.
    window.SetImageMenuEnabled(bitmap.IsValid());
    window.SetPanelText(DocumentWindow::kLoadTimePanel,
                        QStringLiteral("加载用时： %1 毫秒").arg(elapsed));
    window.SetPanelText(DocumentWindow::kSizePanel,
                        QStringLiteral("%1x%2").arg(bitmap.GetWidth()).arg(bitmap.GetHeight()));
    window.RequestRepaint();
    window.SetPanelText(DocumentWindow::kDepthPanel,
                        QStringLiteral("图像位深：%1").arg(bitmap.GetBitsPerPixel()));
    // The histogram is taken over FICC_BLACK into the shared ImgHist buffer, and ImgHistValid
    // records whether GetHistogram succeeded.
    ImgHistValid = bitmap.GetHistogram(ImgHist.data(), FICC_BLACK);
    GetImgInfo(bitmap);
}

}  // namespace

void mnuFileOpenClick(DocumentWindow& window, platform::FileDialogSettings& OD)
{
    // An empty filter marks settings never set up; later calls keep the user's last filter entry
    // and file.
    if (OD.filter.isEmpty()) InitOpenDialog(OD);
    // A cancelled dialog returns here with nothing loaded or changed.
    if (!window.Dialogs().Execute(OD)) return;
    OpenChosenFile(window, OD);
}

void OpenNamedFile(DocumentWindow& window, platform::FileDialogSettings& OD, const QString& fileName)
{
    // Overwriting the last file means the next dialog opens at this file.
    OD.fileName = fileName;
    OpenChosenFile(window, OD);
}

}  // namespace document
