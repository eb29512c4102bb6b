#pragma once

#include "pixels/bitmap_ptr.h"
#include "document/free_object.h"
#include "document/load_status.h"
#include "document/save_status.h"

#include <FreeImage.h>

#include <cstdint>
#include <string>

// Owner of one FreeImage bitmap handle, null when no image is held.
//
// Replacing operations ask the library for a new bitmap made from the held
// one; when it gives none they return false and the held bitmap stays as it
// was, otherwise the old bitmap is released and the new one held. In-place
// operations return the library's own flag. Every changing operation returns
// false without calling the library when no image is held.
class TFreeBitmap : public TFreeObject {
public:
    // Allocates only when width, height and bpp are all greater than 0.
    explicit TFreeBitmap(FREE_IMAGE_TYPE imageType = FIT_BITMAP, int width = 0, int height = 0,
                         int bpp = 0);
    ~TFreeBitmap() override;
    TFreeBitmap(const TFreeBitmap&) = delete;
    TFreeBitmap& operator=(const TFreeBitmap&) = delete;

    bool IsValid() const override { return FDib != nullptr; }
    virtual void Clear();

    // The held handle, for reading (drawing, saving, copying). Borrowed.
    FIBITMAP* Dib() const { return FDib; }
    // Counts every change of the held image (replacement or in-place edit),
    // so that what is derived from the pixels can tell when to rebuild.
    std::uint64_t Generation() const { return FGeneration; }

    // Takes ownership of `fresh`: null leaves the held bitmap and returns
    // false; otherwise the old bitmap is released and `fresh` held.
    bool Replace(pixels::BitmapPtr fresh);

    // For code that writes the held bitmap's pixels directly (through
    // Dib()) for speed: tells the object, and whatever it derived from the
    // pixels, that they changed.
    void PixelsWritten() { Changed(); }

    // Identifies and decodes a file through the active decoder. Unlike a bare
    // FreeImage_Load, a failure leaves the held image untouched.
    document::LoadStatus Load(const std::string& utf8FileName, int flag);

    // Whether format `fif` can write the held image: standard bitmaps by
    // writing support and bit depth, other types by the format's type list.
    // The library aborts or crashes when asked to write some combinations
    // (WebP below 24 bits, icons of 16 bits per channel), so nothing is ever
    // written without asking this first. What a writer is known to fail on
    // although the registry admits it (see WriterRejects) is refused too, so
    // the user hears that the format cannot hold the image.
    bool CanSave(FREE_IMAGE_FORMAT fif) const;
    // Writes the held image in the format the name's extension selects; the
    // name is UTF-8 (the library's wide-character functions do nothing on
    // Linux). The active encoder (image_encoder.h) writes the whole file into
    // memory first; only then is the target replaced (platform::AtomicFile),
    // so a failed writer leaves an existing file exactly as it was.
    document::SaveStatus SaveU(const std::string& utf8FileName, int flag);

    unsigned GetWidth() const;
    unsigned GetHeight() const;
    unsigned GetBitsPerPixel() const;
    FREE_IMAGE_TYPE GetImageType() const;    // FIT_UNKNOWN without an image
    double GetHorizontalResolution() const;  // dots per centimetre
    double GetVerticalResolution() const;

    // histo must hold 256 counts. Only 8-, 24- and 32-bit standard bitmaps
    // have a meaningful histogram; for anything else this is false.
    bool GetHistogram(DWORD* histo, FREE_IMAGE_COLOR_CHANNEL channel);

    bool FlipHorizontal();
    bool FlipVertical();
    bool Invert();
    bool AdjustGamma(double gamma);
    bool SetPixelColor(unsigned x, unsigned y, RGBQUAD* value);

    bool ConvertTo4Bits();
    bool ConvertTo8Bits();
    bool ConvertTo16Bits555();
    bool ConvertTo16Bits565();
    bool ConvertTo24Bits();
    bool ConvertTo32Bits();
    bool ConvertToGrayscale();
    bool Threshold(BYTE t);
    bool Dither(FREE_IMAGE_DITHER algorithm);
    bool ColorQuantize(FREE_IMAGE_QUANTIZE algorithm);
    // Only 1-, 8-, 24- and 32-bit images; degrees, counter-clockwise positive.
    bool Rotate(double angle);
    // Images below 8 bits go to 8-bit grey first and 16-bit ones to 24 bits;
    // those conversions stay when the rescale itself fails. With `dest` the
    // result goes there and this object keeps its (possibly converted) image.
    bool Rescale(unsigned newWidth, unsigned newHeight, FREE_IMAGE_FILTER filter,
                 TFreeBitmap* dest = nullptr);

protected:
    // Called after every change of the held image, before the call returns.
    virtual void Changed();

private:
    bool ChangedIf(BOOL libraryResult);
    template <typename Make>
    bool ReplaceWith(Make&& make);

    FIBITMAP* FDib = nullptr;
    std::uint64_t FGeneration = 0;
};
