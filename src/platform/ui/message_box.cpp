/*
 * Maps the program's message icons to Qt's and shows a modal one-button box.
 */
#include "platform/ui/message_box.h"

#include <QMessageBox>

namespace platform {

void ShowMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon)
{
    // Warning is also what any icon value outside the switch gets.
    QMessageBox::Icon qtIcon = QMessageBox::Warning;
    switch (icon) {
    case MessageIcon::kWarning: qtIcon = QMessageBox::Warning; break;
    case MessageIcon::kInformation: qtIcon = QMessageBox::Information; break;
    case MessageIcon::kError: qtIcon = QMessageBox::Critical; break;
    }
    QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, owner);
    // With an empty caption, screen readers get the text instead.
    box.setAccessibleName(caption.isEmpty() ? text : caption);
    box.exec();
}

}  // namespace platform
