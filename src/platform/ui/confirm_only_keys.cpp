/*
 * Swallows Cancel, turns Enter into a click on the focused push button, and strips a button's
 * default role.
 */
#include "platform/ui/confirm_only_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace platform {

bool TakeConfirmOnlyKey(QKeyEvent& event)
{
    if (event.matches(QKeySequence::Cancel)) return true;
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()))
        if (button->isEnabled()) button->click();
    return true;
}

void MakeNonDefault(QPushButton& button)
{
    button.setAutoDefault(false);
    button.setDefault(false);
}

}  // namespace platform
