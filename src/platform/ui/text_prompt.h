#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace platform {

// The one-line text prompt: caption, a prompt line, one edit field with the
// initial text, OK and Cancel. nullopt when cancelled or closed.
std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& label,
                                  const QString& initialText);

}  // namespace platform
