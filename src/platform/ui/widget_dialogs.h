/*
 * Implements the UserDialogs seam with real Qt widgets: every message, prompt and file dialog is
 * parented to the one owner_ window given at construction, which this object never deletes.
 */
#pragma once

#include "platform/user_dialogs.h"

class QWidget;

namespace platform {

// The real dialogs, owned by one window.
class WidgetDialogs final : public UserDialogs {
public:
    explicit WidgetDialogs(QWidget* owner) : owner_(owner) {}

    void Message(const QString& text, const QString& caption, MessageIcon icon) override;
    std::optional<QString> Prompt(const QString& caption, const QString& label,
                                  const QString& initialText) override;
    bool Execute(FileDialogSettings& dialog) override;

private:
    QWidget* owner_;
};

}  // namespace platform
