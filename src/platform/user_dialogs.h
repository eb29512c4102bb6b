#pragma once

#include "platform/file_dialog_settings.h"

#include <QString>

#include <optional>

namespace platform {

enum class MessageIcon { kWarning, kInformation, kError };

// Everything a command asks of the user goes through this seam: modal
// message boxes with a single OK button, the one-line text prompt and the
// file dialogs. The window supplies the widget implementation; tests supply
// one that records messages and answers from a script.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A modal box with one OK button; its answer is never needed.
    virtual void Message(const QString& text, const QString& caption, MessageIcon icon) = 0;

    // The text prompt: nullopt when cancelled or closed, else the text.
    virtual std::optional<QString> Prompt(const QString& caption, const QString& label,
                                          const QString& initialText) = 0;

    // Runs a file dialog described by `dialog`; on acceptance stores the
    // chosen file and filter entry back into it (so the next run starts
    // there) and returns true.
    virtual bool Execute(FileDialogSettings& dialog) = 0;
};

}  // namespace platform
