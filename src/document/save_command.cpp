#include "document/save_command.h"

#include "document/free_utils.h"
#include "document/free_win_bitmap.h"

namespace document {
namespace {

using platform::MessageIcon;

void Warn(DocumentWindow& window, const QString& text)
{
    window.Dialogs().Message(text, QString(), MessageIcon::kWarning);
}

}  // namespace

void mniSaveClick(DocumentWindow& window, platform::FileDialogSettings& dlgSave)
{
    TFreeWinBitmap& bitmap = window.Bitmap();
    if (!bitmap.IsValid()) {
        Warn(window, QStringLiteral("没有图像需要保存。"));
        return;
    }
    dlgSave.kind = platform::FileDialogSettings::Kind::kSave;
    dlgSave.filter = QString::fromUtf8(free_utils::SaveFilter());
    dlgSave.title = QStringLiteral("请选择保存的文件名");
    dlgSave.defaultExtension = QStringLiteral(".jpg");
    if (!window.Dialogs().Execute(dlgSave)) return;

    // Whatever goes wrong from here on ends the command; the user is told
    // which way a save failed, but no error escapes into the event loop.
    try {
        SaveStatus status;
        {
            // A large image takes a moment to encode, and the window may not
            // be repainted while its rows are handed to the writer.
            BusyCursor busy(window);
            status = bitmap.SaveU(dlgSave.fileName.toStdString(), 0);
        }
        switch (status) {
        case SaveStatus::kSaved:
            window.Dialogs().Message(QStringLiteral("保存成功！"), QString(), MessageIcon::kInformation);
            break;
        case SaveStatus::kUnknownFormat:
            Warn(window, QStringLiteral("无法根据文件扩展名确定图像格式，图像未保存。"));
            break;
        case SaveStatus::kCannotHold:
            Warn(window, QStringLiteral("该格式无法保存此图像的类型或位深，图像未保存。"));
            break;
        case SaveStatus::kWriteFailed: Warn(window, QStringLiteral("写入文件失败，图像未保存。")); break;
        case SaveStatus::kNoImage: break;
        }
    } catch (...) {
    }
}

}  // namespace document
