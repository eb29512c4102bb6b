#include "isolation/helper/readers/decoded_rows.h"

#include <cstring>

namespace isolation {
namespace {

FIBITMAP* Allocate(const DecodedRows& rows)
{
    const int width = int(rows.width), height = int(rows.height);
    // Two channels are grey with alpha, which is spread over a colour bitmap with alpha.
    const bool alpha = rows.channels == 2 || rows.channels == 4;
    const bool grey = rows.channels == 1;
    if (rows.storageBits == 16) {
        // 16-bit grey with alpha also becomes FIT_RGBA16; Copy16 repeats its grey into all three
        // colours.
        const FREE_IMAGE_TYPE type = grey ? FIT_UINT16 : alpha ? FIT_RGBA16 : FIT_RGB16;
        const int bpp = grey ? 16 : alpha ? 64 : 48;
        return FreeImage_AllocateT(type, width, height, bpp);
    }
    FIBITMAP* dib = FreeImage_Allocate(width, height,
                                       grey    ? 8
                                       : alpha ? 32
                                               : 24,
                                       FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (dib && grey) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        // An 8-bit bitmap is read through its palette, so a ramp where index i is grey level i
        // makes the raw samples show as grey.
        for (unsigned i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return dib;
}

void Copy8(const DecodedRows& rows, FIBITMAP* dib)
{
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(rows.top + y * rows.stride);
        BYTE* out = FreeImage_GetScanLine(dib, int(rows.height - 1 - y));
        switch (rows.channels) {
        case 1: std::memcpy(out, in, rows.width); break;
        case 2:
            for (std::uint32_t x = 0; x < rows.width; ++x, in += 2, out += 4) {
                // The FI_RGBA_* indices give each colour's byte within a pixel, so writing by
                // index puts red, green and blue where the bitmap's masks expect them.
                out[FI_RGBA_RED] = out[FI_RGBA_GREEN] = out[FI_RGBA_BLUE] = in[0];
                out[FI_RGBA_ALPHA] = in[1];
            }
            break;
        case 3:
            for (std::uint32_t x = 0; x < rows.width; ++x, in += 3, out += 3) {
                out[FI_RGBA_RED] = in[0];
                out[FI_RGBA_GREEN] = in[1];
                out[FI_RGBA_BLUE] = in[2];
            }
            break;
        // Four channels; BitmapFromRows has already rejected any count outside 1 to 4.
        default:
            for (std::uint32_t x = 0; x < rows.width; ++x, in += 4, out += 4) {
                out[FI_RGBA_RED] = in[0];
                out[FI_RGBA_GREEN] = in[1];
                out[FI_RGBA_BLUE] = in[2];
                out[FI_RGBA_ALPHA] = in[3];
            }
        }
    }
}

void Copy16(const DecodedRows& rows, FIBITMAP* dib)
{
    const unsigned bits = rows.significantBits;
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(rows.top + y * rows.stride);
        auto* out =
            reinterpret_cast<std::uint16_t*>(FreeImage_GetScanLine(dib, int(rows.height - 1 - y)));
        // FIRGB16 and FIRGBA16 hold red, green, blue (alpha) in this order,
        // as the decoders' interleaved rows do; grey with alpha spreads out.
        for (std::uint32_t x = 0; x < rows.width; ++x) {
            if (rows.channels == 2) {
                const std::uint16_t grey = StretchTo16(in[0], bits);
                out[0] = out[1] = out[2] = grey;
                out[3] = StretchTo16(in[1], bits);
                in += 2;
                out += 4;
            } else {
                // One, three or four samples, copied in order and each stretched, matching
                // FIT_UINT16, FIT_RGB16 or FIT_RGBA16.
                for (unsigned c = 0; c < rows.channels; ++c) *out++ = StretchTo16(*in++, bits);
            }
        }
    }
}

}  // namespace

std::uint16_t StretchTo16(std::uint16_t sample, unsigned bits)
{
    // A sample that already uses 16 bits is returned unchanged.
    if (bits >= 16) return sample;
    // Multiplying by 257 repeats the byte into both halves: 255 becomes 65535 and 128 becomes
    // 32896.
    if (bits <= 8) return std::uint16_t(sample * 257u);
    // The sample moves to the top bits and its own high bits fill the gap. For 10 bits, 1023 << 6
    // = 65472 and 1023 >> 4 = 63, which combine to 65535.
    return std::uint16_t((unsigned(sample) << (16 - bits)) | (unsigned(sample) >> (2 * bits - 16)));
}

FIBITMAP* BitmapFromRows(const DecodedRows& rows)
{
    // Zero sides or a channel count outside 1 to 4 give null before anything is allocated.
    if (rows.width == 0 || rows.height == 0 || rows.channels < 1 || rows.channels > 4) return nullptr;
    FIBITMAP* dib = Allocate(rows);
    // A failed allocation passes null straight back to the caller.
    if (!dib) return dib;
    if (rows.storageBits == 16)
        Copy16(rows, dib);
    else
        Copy8(rows, dib);
    return dib;
}

}  // namespace isolation
