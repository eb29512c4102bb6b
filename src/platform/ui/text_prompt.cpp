/*
 * Shows a modal one-line text prompt and returns its text, or nothing when cancelled.
 */
#include "platform/ui/text_prompt.h"

#include <QInputDialog>

namespace platform {

std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& label,
                                  const QString& initialText)
{
    QInputDialog dialog(owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextValue(initialText);
    // Rejecting the prompt, by Cancel or the close box, gives nullopt, unlike accepting an empty
    // text.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

}  // namespace platform
