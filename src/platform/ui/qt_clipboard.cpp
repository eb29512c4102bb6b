/*
 * Implements Clipboard on QClipboard: each call looks up the system clipboard afresh and gives
 * false or empty results when there is no GUI application or no data.
 */
#include "platform/ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {
namespace {

QClipboard* SystemClipboard()
{
    // A QCoreApplication without a GUI has no clipboard; the cast fails then, as it does with no
    // application at all.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

}  // namespace

bool QtClipboard::Offer(const std::vector<Item>& items)
{
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard || items.empty()) return false;
    // All items go into one QMimeData, so a later item with the same type replaces an earlier one.
    auto* mime = new QMimeData;
    for (const Item& item : items) mime->setData(item.mimeType, item.data);
    clipboard->setMimeData(mime);  // the clipboard owns it from here
    // QClipboard reports no failure; what it holds afterwards tells.
    const QMimeData* now = clipboard->mimeData();
    return now && now->hasFormat(items.front().mimeType);
}

QStringList QtClipboard::Formats()
{
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data ? data->formats() : QStringList();
}

QByteArray QtClipboard::Data(const QString& mimeType)
{
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data ? data->data(mimeType) : QByteArray();
}

}  // namespace platform
