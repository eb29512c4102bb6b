#pragma once

#include "document/free_bitmap.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class QPainter;
class QRect;
namespace platform {
class Clipboard;
class UserDialogs;
}  // namespace platform

// The image object of the main window: the held bitmap plus the bitmap last
// used for drawing, which is either the held one itself (borrowed) or a copy
// converted for display (owned, FDeleteMe set).
class TFreeWinBitmap : public TFreeBitmap {
public:
    using TFreeBitmap::TFreeBitmap;
    ~TFreeWinBitmap() override;

    void Clear() override;

    // Draws the whole image stretched into `rect` (logical pixels) with
    // nearest-neighbour sampling at the painter's device resolution: whole
    // rows and columns are dropped or repeated, never blended. Transparent
    // images are shown composited where the library composites them and as
    // they are otherwise, complex ones by their magnitude, other
    // non-standard types scaled linearly to 8 bits; the image itself is
    // never changed. False, having drawn nothing, without an image or when
    // the library cannot make a display bitmap.
    bool Draw(QPainter& painter, const QRect& rect);

    // The bitmap the last Draw showed, for inspection; null before any draw.
    FIBITMAP* DisplayDib() const { return FDisplayDib; }

    // The clipboard block of the held image (see dib_block.h); empty without
    // an image.
    std::vector<std::byte> CopyToHandle() const;
    // Replaces the image with the one in `block`. A block that fails any
    // check leaves the image as it was; once it passes, the held image is
    // released first, so an image the library cannot allocate leaves the
    // object empty.
    bool CopyFromHandle(std::span<const std::byte> block);

    // Offers the image as our own block (an exact round trip between our
    // windows) and as PNG (for every other program). When the clipboard
    // refuses, `owner` shows "Unable to set clipboard data".
    bool CopyToClipBoard(platform::Clipboard& clipboard, platform::UserDialogs& owner);
    // Takes our block when it is on offer, otherwise the first image another
    // program offers that the decoder can read (PNG preferred). False, with
    // the image unchanged, when there is none; `tooLarge`, when given, then
    // tells whether an image on offer was refused for its size.
    bool PasteFromClipBoard(platform::Clipboard& clipboard, bool* tooLarge = nullptr);

protected:
    void Changed() override;

private:
    void ReleaseDisplayCopy();
    bool EnsureDisplayDib();

    FIBITMAP* FDisplayDib = nullptr;
    bool FDeleteMe = false;
    // The image generation the display bitmap was made from. A converted
    // copy is rebuilt only when the image changes, not on every repaint.
    std::uint64_t FDisplayGeneration = 0;
    // The last sampled view, reused while neither the image nor the device
    // size of the destination changes (exposes, a dialog moved over the
    // window).
    QImage FView;
    std::uint64_t FViewGeneration = 0;
};
