#pragma once

class QKeyEvent;
class QPushButton;

namespace platform {

// Keys of a dialog that only its confirm button or its close box may close.
// Escape is swallowed (there is nothing to cancel), and Enter presses the
// focused push button, if any, instead of a default button, so a stray Enter
// in a list or memo does not close the dialog. True when the key was taken;
// otherwise the dialog hands it on as usual.
bool TakeConfirmOnlyKey(QKeyEvent& event);

// Gives up the dialog's automatic default for `button`: Enter presses it only
// when it has the focus.
void MakeNonDefault(QPushButton& button);

}  // namespace platform
