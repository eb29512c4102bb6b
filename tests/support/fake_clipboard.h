/*
 * Stands in for the system clipboard. Offer replaces all content unless `refuse` is set. Tests
 * read `formats`, `data` and `offers` directly, or seed content with Put.
 */
#pragma once

#include "platform/clipboard.h"

#include <QMap>
#include <QStringList>

namespace test_support {

// An in-memory clipboard that can be told to refuse.
class FakeClipboard final : public platform::Clipboard {
public:
    bool Offer(const std::vector<Item>& items) override
    {
        // Counted before the refusal check, so refused offers count too.
        ++offers;
        if (refuse) return false;
        formats.clear();
        data.clear();
        for (const Item& item : items) Put(item.mimeType, item.data);
        return true;
    }
    QStringList Formats() override { return formats; }
    QByteArray Data(const QString& mimeType) override { return data.value(mimeType); }

    void Put(const QString& mimeType, const QByteArray& bytes)
    {
        // Putting the same type twice lists it twice in `formats`, while `data` keeps only the
        // last bytes.
        formats << mimeType;
        data[mimeType] = bytes;
    }

    bool refuse = false;
    int offers = 0;
    QStringList formats;
    QMap<QString, QByteArray> data;
};

}  // namespace test_support
