/*
 * Implements the owner of one FreeImage handle. Every change of the held image passes through
 * Replace, used via ReplaceWith by operations that produce a new bitmap, or through ChangedIf for
 * in-place edits. Both call Changed, which advances the generation counter that derived data
 * watches. Several operations first try a pixels::fast routine and call the library only when that
 * routine declines the image. Loading goes through the active decoder; saving asks CanSave,
 * encodes to memory with the active encoder, then commits the bytes atomically.
 */
#include "document/free_bitmap.h"

#include "pixels/adopted_pixels.h"
#include "pixels/fast/histogram.h"
#include "pixels/fast/point_ops.h"
#include "document/freeimage_library.h"
#include "document/image_decoder.h"
#include "document/image_encoder.h"
#include "pixels/rescale_bitmap.h"
#include "pixels/rotate_bitmap.h"
#include "document/writer_limits.h"
#include "platform/atomic_file.h"

using document::LoadStatus;
using pixels::BitmapPtr;
namespace fast = pixels::fast;

namespace {

// Our conversion's result where it covers the image, the library's otherwise.
template <typename Library>
FIBITMAP* FastOrLibrary(std::optional<BitmapPtr> ours, Library&& library)
{
    // release hands ownership to the caller, which wraps it in a BitmapPtr again; an empty
    // optional means the fast routine declined and the library is asked.
    return ours ? ours->release() : library();
}

}  // namespace

TFreeBitmap::TFreeBitmap(FREE_IMAGE_TYPE imageType, int width, int height, int bpp)
{
    // An empty one, the window's at start-up, does not need the library.
    if (width <= 0 || height <= 0 || bpp <= 0) return;
    // The library is initialised before the first allocation; if AllocateT fails FDib stays null
    // and IsValid is false.
    document::EnsureFreeImage();
    FDib = FreeImage_AllocateT(imageType, width, height, bpp);
}

TFreeBitmap::~TFreeBitmap()
{
    if (FDib) pixels::UnloadBitmap(FDib);
}

void TFreeBitmap::Clear()
{
    if (!FDib) return;
    pixels::UnloadBitmap(FDib);
    FDib = nullptr;
    // Changed runs only when an image was actually dropped, so clearing an empty object leaves the
    // generation as it was.
    Changed();
}

void TFreeBitmap::Changed()
{
    ++FGeneration;
}

bool TFreeBitmap::Replace(BitmapPtr fresh)
{
    if (!fresh) return false;
    // The old bitmap is released only after fresh is known to be non-null.
    if (FDib) pixels::UnloadBitmap(FDib);
    FDib = fresh.release();
    Changed();
    return true;
}

template <typename Make>
bool TFreeBitmap::ReplaceWith(Make&& make)
{
    // Without a held image make is never called.
    if (!FDib) return false;
    // make reads FDib but does not take it; the source stays held until Replace unloads it, and a
    // null result leaves it held.
    return Replace(BitmapPtr(make(FDib)));
}

LoadStatus TFreeBitmap::Load(const std::string& utf8FileName, int flag)
{
    document::DecodeResult decoded = document::ActiveDecoder().Decode(utf8FileName, flag);
    // A loaded status with no bitmap is reported as kDamaged; any other status passes through with
    // the held image unchanged.
    if (decoded.status == LoadStatus::kLoaded && !Replace(std::move(decoded.bitmap)))
        return LoadStatus::kDamaged;
    return decoded.status;
}

bool TFreeBitmap::CanSave(FREE_IMAGE_FORMAT fif) const
{
    if (!FDib || fif == FIF_UNKNOWN) return false;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(FDib);
    const unsigned bpp = FreeImage_GetBPP(FDib);
    // Standard bitmaps are checked by writing support and export depth; other types by the
    // format's export type list.
    const bool listed = type == FIT_BITMAP ? FreeImage_FIFSupportsWriting(fif) &&
                                                 FreeImage_FIFSupportsExportBPP(fif, int(bpp))
                                           : FreeImage_FIFSupportsExportType(fif, type) != FALSE;
    if (!listed) return false;
    // The CMYK flag from the ICC profile goes to WriterRejects together with type, depth and size.
    const bool cmyk = (FreeImage_GetICCProfile(FDib)->flags & FIICC_COLOR_IS_CMYK) != 0;
    return !document::WriterRejects(
        fif, {type, bpp, FreeImage_GetWidth(FDib), FreeImage_GetHeight(FDib), cmyk});
}

document::SaveStatus TFreeBitmap::SaveU(const std::string& utf8FileName, int flag)
{
    using document::SaveStatus;
    if (!FDib) return SaveStatus::kNoImage;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(utf8FileName.c_str());
    if (fif == FIF_UNKNOWN) return SaveStatus::kUnknownFormat;
    if (!CanSave(fif)) return SaveStatus::kCannotHold;
    // The whole file is encoded before the target is looked at, so that a
    // writer failing leaves it untouched.
    document::ImageEncoder* encoder = document::ActiveEncoder();
    // A missing encoder and a failed encode both end as kWriteFailed.
    const std::unique_ptr<document::EncodedFile> encoded =
        encoder ? encoder->Encode(fif, FDib, flag) : nullptr;
    if (!encoded) return SaveStatus::kWriteFailed;
    platform::AtomicFile file(utf8FileName);
    // Commit is reached only when Ready succeeded.
    return file.Ready() && file.Commit(encoded->Bytes()) ? SaveStatus::kSaved : SaveStatus::kWriteFailed;
}

unsigned TFreeBitmap::GetWidth() const
{
    return FDib ? FreeImage_GetWidth(FDib) : 0;
}
unsigned TFreeBitmap::GetHeight() const
{
    return FDib ? FreeImage_GetHeight(FDib) : 0;
}
unsigned TFreeBitmap::GetBitsPerPixel() const
{
    return FDib ? FreeImage_GetBPP(FDib) : 0;
}

FREE_IMAGE_TYPE TFreeBitmap::GetImageType() const
{
    return FDib ? FreeImage_GetImageType(FDib) : FIT_UNKNOWN;
}

double TFreeBitmap::GetHorizontalResolution() const
{
    // Dots per metre over 100 gives dots per centimetre: 11811 becomes 118.11.
    return FDib ? FreeImage_GetDotsPerMeterX(FDib) / 100.0 : 0.0;
}

double TFreeBitmap::GetVerticalResolution() const
{
    return FDib ? FreeImage_GetDotsPerMeterY(FDib) / 100.0 : 0.0;
}

bool TFreeBitmap::GetHistogram(DWORD* histo, FREE_IMAGE_COLOR_CHANNEL channel)
{
    if (!FDib || FreeImage_GetImageType(FDib) != FIT_BITMAP) return false;
    // The library also answers for other depths and types, with counts that
    // mean nothing.
    const unsigned bpp = FreeImage_GetBPP(FDib);
    if (bpp != 8 && bpp != 24 && bpp != 32) return false;
    // Ours gives the library's counts for what it covers (fast/histogram.h).
    return fast::TryGetHistogram(FDib, histo, channel) ||
           FreeImage_GetHistogram(FDib, histo, channel) != FALSE;
}

bool TFreeBitmap::ChangedIf(BOOL ok)
{
    // Only a successful library or fast call counts as a change.
    if (ok) Changed();
    return ok != FALSE;
}

// Where our own loops give the library's exact result they run instead of
// it (see fast/point_ops.h); everything else is the library's call.
bool TFreeBitmap::FlipHorizontal()
{
    // The library runs only when the fast routine returns false; no image returns false before
    // either is called.
    return FDib && ChangedIf(fast::TryFlipHorizontal(FDib) || FreeImage_FlipHorizontal(FDib));
}

bool TFreeBitmap::FlipVertical()
{
    return FDib && ChangedIf(fast::TryFlipVertical(FDib) || FreeImage_FlipVertical(FDib));
}

bool TFreeBitmap::Invert()
{
    return FDib && ChangedIf(fast::TryInvert(FDib) || FreeImage_Invert(FDib));
}

bool TFreeBitmap::AdjustGamma(double gamma)
{
    return FDib && ChangedIf(fast::TryAdjustGamma(FDib, gamma) || FreeImage_AdjustGamma(FDib, gamma));
}

bool TFreeBitmap::SetPixelColor(unsigned x, unsigned y, RGBQUAD* value)
{
    // No test of our own: the library refuses a missing bitmap itself.
    return ChangedIf(FreeImage_SetPixelColor(FDib, x, y, value));
}

bool TFreeBitmap::ConvertTo4Bits()
{
    // The library returns garbage instead of refusing non-standard types.
    if (GetImageType() != FIT_BITMAP) return false;
    // The library function is passed directly as the maker.
    return ReplaceWith(FreeImage_ConvertTo4Bits);
}

bool TFreeBitmap::ConvertTo8Bits()
{
    // For 24 and 32 bits the library's 8-bit conversion is its greyscale one.
    return ReplaceWith([](FIBITMAP* dib) {
        // The same greyscale fast path serves ConvertTo8Bits and ConvertToGrayscale.
        return FastOrLibrary(fast::TryConvertToGreyscale(dib),
                             [dib] { return FreeImage_ConvertTo8Bits(dib); });
    });
}

bool TFreeBitmap::ConvertTo16Bits555()
{
    return ReplaceWith(FreeImage_ConvertTo16Bits555);
}
bool TFreeBitmap::ConvertTo16Bits565()
{
    return ReplaceWith(FreeImage_ConvertTo16Bits565);
}
bool TFreeBitmap::ConvertTo24Bits()
{
    return ReplaceWith(FreeImage_ConvertTo24Bits);
}
bool TFreeBitmap::ConvertTo32Bits()
{
    return ReplaceWith([](FIBITMAP* dib) {
        return FastOrLibrary(fast::TryConvertTo32Bits(dib),
                             [dib] { return FreeImage_ConvertTo32Bits(dib); });
    });
}

bool TFreeBitmap::ConvertToGrayscale()
{
    return ReplaceWith([](FIBITMAP* dib) {
        return FastOrLibrary(fast::TryConvertToGreyscale(dib),
                             [dib] { return FreeImage_ConvertToGreyscale(dib); });
    });
}

bool TFreeBitmap::Threshold(BYTE t)
{
    return ReplaceWith([t](FIBITMAP* dib) {
        // t is captured by value in both lambdas so the fallback thresholds at the same level.
        return FastOrLibrary(fast::TryThreshold(dib, t),
                             [dib, t] { return FreeImage_Threshold(dib, t); });
    });
}

bool TFreeBitmap::Dither(FREE_IMAGE_DITHER algorithm)
{
    return ReplaceWith([algorithm](FIBITMAP* dib) { return FreeImage_Dither(dib, algorithm); });
}

bool TFreeBitmap::ColorQuantize(FREE_IMAGE_QUANTIZE algorithm)
{
    return ReplaceWith([algorithm](FIBITMAP* dib) { return FreeImage_ColorQuantize(dib, algorithm); });
}

bool TFreeBitmap::Rotate(double angle)
{
    const unsigned bpp = GetBitsPerPixel();
    // Without an image GetBitsPerPixel gives 0, so this returns false as well.
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    return ReplaceWith([angle](FIBITMAP* dib) { return pixels::RotateBitmap(dib, angle); });
}

bool TFreeBitmap::Rescale(unsigned newWidth, unsigned newHeight, FREE_IMAGE_FILTER filter,
                          TFreeBitmap* dest)
{
    if (!FDib) return false;
    switch (GetImageType()) {
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_DOUBLE:
    case FIT_COMPLEX:
        // The library answers these with an all-zero image.
        return false;
    default: break;
    }
    const unsigned bpp = GetBitsPerPixel();
    // These conversions replace the held image in place, so a 4-bit image is 8-bit grey afterwards
    // even when rescaling fails; bpp was read before them.
    if (bpp < 8 && !ConvertToGrayscale()) return false;
    if (bpp == 16 && !ConvertTo24Bits()) return false;
    // A null result from RescaleBitmap makes Replace return false and leaves its target unchanged.
    BitmapPtr scaled(pixels::RescaleBitmap(FDib, int(newWidth), int(newHeight), filter));
    // With dest, dest's old image is released and this object keeps its own.
    return (dest ? *dest : *this).Replace(std::move(scaled));
}
