#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// The desktop clipboard as the commands see it: data offered under MIME
// types. The window supplies the Qt implementation; tests supply fakes.
class Clipboard {
public:
    struct Item {
        QString mimeType;
        QByteArray data;
    };

    virtual ~Clipboard() = default;

    // Replaces the clipboard's contents with `items`, all offered at once;
    // false when the clipboard did not take them.
    virtual bool Offer(const std::vector<Item>& items) = 0;
    // The MIME types on offer now, in the order the owner lists them.
    virtual QStringList Formats() = 0;
    // The data under `mimeType`; empty when it is not on offer.
    virtual QByteArray Data(const QString& mimeType) = 0;
};

}  // namespace platform
