#pragma once

#include "platform/clipboard.h"

namespace platform {

// The system clipboard through QClipboard. Needs a QGuiApplication; on X11
// the data stays available to other programs only while the event loop runs.
class QtClipboard final : public Clipboard {
public:
    bool Offer(const std::vector<Item>& items) override;
    QStringList Formats() override;
    QByteArray Data(const QString& mimeType) override;
};

}  // namespace platform
