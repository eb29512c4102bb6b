#include "platform/ui/widget_dialogs.h"

#include "platform/ui/message_box.h"
#include "platform/ui/text_prompt.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {

void WidgetDialogs::Message(const QString& text, const QString& caption, MessageIcon icon)
{
    ShowMessage(owner_, text, caption, icon);
}

std::optional<QString> WidgetDialogs::Prompt(const QString& caption, const QString& label,
                                             const QString& initialText)
{
    return InputQuery(owner_, caption, label, initialText);
}

bool WidgetDialogs::Execute(FileDialogSettings& settings)
{
    QFileDialog dialog(owner_, settings.title);
    const bool saving = settings.kind == FileDialogSettings::Kind::kSave;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Like the classic dialogs, a typed name need not exist; the command
    // reports the outcome. Saving over an existing file asks first, with
    // Qt's own question, as every program on this desktop does.
    dialog.setFileMode(QFileDialog::AnyFile);

    const QStringList filters = QtNameFilters(settings.filter);
    dialog.setNameFilters(filters);
    if (settings.filterIndex >= 1 && settings.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[settings.filterIndex - 1]);
    QString suffix = settings.defaultExtension;
    if (suffix.startsWith(u'.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!settings.fileName.isEmpty()) {
        const QFileInfo last(settings.fileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    settings.fileName = dialog.selectedFiles().front();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) settings.filterIndex = int(chosen) + 1;
    return true;
}

}  // namespace platform
