// Clipboard transfer of the image object.
#include "document/free_win_bitmap.h"

#include "document/dib_block.h"
#include "document/image_decoder.h"
#include "document/png_encoding.h"
#include "platform/clipboard.h"
#include "platform/user_dialogs.h"

#include <new>

using platform::Clipboard;

namespace {

// Used both for offering PNG and for ranking the foreign types taken on paste.
const QString kPngMimeType = QStringLiteral("image/png");

std::span<const std::byte> BytesOf(const QByteArray& data)
{
    // A view over the array's own storage, valid only while `data` lives; at its use in
    // PasteFromClipBoard the temporary returned by clipboard.Data lasts until CopyFromHandle
    // returns.
    return {reinterpret_cast<const std::byte*>(data.constData()), std::size_t(data.size())};
}

// PNG first: lossless and offered by nearly every program; then whatever
// other image types the owner lists, in its order.
QStringList ForeignImageTypes(const QStringList& offered)
{
    QStringList types;
    // Example: offered {"text/plain", "image/jpeg", "image/png"} gives {"image/png",
    // "image/jpeg"}.
    if (offered.contains(kPngMimeType)) types << kPngMimeType;
    for (const QString& type : offered)
        if (type.startsWith(QLatin1String("image/")) && type != kPngMimeType) types << type;
    return types;
}

}  // namespace

std::vector<std::byte> TFreeWinBitmap::CopyToHandle() const
{
    return document::CopyToHandle(Dib());
}

bool TFreeWinBitmap::CopyFromHandle(std::span<const std::byte> block)
{
    // The layout is checked before Clear, so a malformed block returns here with the held image
    // untouched.
    const std::optional<document::DibLayout> layout = document::ReadDibLayout(block);
    if (!layout) return false;
    Clear();
    return Replace(document::AllocateFromDib(block, *layout));
}

bool TFreeWinBitmap::CopyToClipBoard(Clipboard& clipboard, platform::UserDialogs& owner)
{
    std::vector<Clipboard::Item> items;
    // Both the block and the QByteArray copies can throw std::bad_alloc; one handler covers them
    // and the PNG encoding.
    try {
        const std::vector<std::byte> block = CopyToHandle();
        // An empty block means no image, so the clipboard and the dialogs are left alone.
        if (block.empty()) return false;
        items.push_back(
            {QString::fromLatin1(document::kDibMimeType),
             QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()))});
        const QByteArray png = document::EncodePng(Dib());
        // PNG is optional: when encoding yields nothing, only our own block is offered.
        if (!png.isEmpty()) items.push_back({kPngMimeType, png});
    } catch (const std::bad_alloc&) {
        // An image too large to copy twice over: nothing goes on the clipboard.
        return false;
    }
    // The error message is shown only when the clipboard refuses, not when there is no image or no
    // memory.
    if (!clipboard.Offer(items)) {
        owner.Message(QStringLiteral("Unable to set clipboard data"), QStringLiteral("FreeImage"),
                      platform::MessageIcon::kError);
        return false;
    }
    return true;
}

bool TFreeWinBitmap::PasteFromClipBoard(Clipboard& clipboard, bool* tooLarge)
{
    // Reset first so a true left over from an earlier call cannot stand.
    if (tooLarge) *tooLarge = false;
    const QStringList offered = clipboard.Formats();
    const QString ours = QString::fromLatin1(document::kDibMimeType);
    // Our own block wins even when PNG is also on offer; if it fails its checks, no foreign type
    // is tried.
    if (offered.contains(ours)) return CopyFromHandle(BytesOf(clipboard.Data(ours)));
    for (const QString& type : ForeignImageTypes(offered)) {
        const QByteArray data = clipboard.Data(type);
        // A type the owner lists but supplies no data for is skipped.
        if (data.isEmpty()) continue;
        document::DecodeResult decoded = document::ActiveDecoder().DecodeMemory(
            reinterpret_cast<const std::byte*>(data.constData()), std::size_t(data.size()), 0);
        // The first type that decodes replaces the image, and later types are never fetched.
        if (decoded.status == document::LoadStatus::kLoaded) return Replace(std::move(decoded.bitmap));
        // The loop goes on after an oversized image, so a later type may still load.
        if (decoded.status == document::LoadStatus::kTooLarge && tooLarge) *tooLarge = true;
    }
    return false;
}
