/*
 * Stretches a FreeImage standard bitmap to a Qt RGB32 image by nearest-neighbour sampling, and
 * maps a point on the drawn image back to the source pixel shown there. SampleNearest builds
 * column and row index maps with NearestSource once. It prepares a palette for 8-bit-and-below
 * images and 5/6-bit expansion tables for 16-bit ones, then converts each output row from the
 * matching bottom-up scan line. ShownSource uses the same NearestSource mapping on the DeviceSize
 * of the rectangle, so a point resolves to exactly the pixel SampleNearest put under it.
 */
#include "document/display_sampler.h"

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

namespace document {
namespace {

// qRgb sets alpha to 255, so palette entries are opaque whatever rgbReserved holds.
QRgb ToRgb(const RGBQUAD& q)
{
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Index of the source element shown at each destination position.
std::vector<unsigned> NearestMap(unsigned source, int destination)
{
    // Example: 4 source columns over 8 destination columns map to 0,0,1,1,2,2,3,3; 8 over 4 map to
    // 0,2,4,6, so the map is non-decreasing.
    std::vector<unsigned> map(destination);
    for (int i = 0; i < destination; ++i)
        map[i] = NearestSource(unsigned(i), source, unsigned(destination));
    return map;
}

// Expands a 5- or 6-bit channel to 8 bits the way the library's own
// 16-to-24-bit conversion does.
std::array<std::uint8_t, 64> ChannelScale(unsigned maximum)
{
    std::array<std::uint8_t, 64> scale{};
    // Example for maximum 0x1F: v = 16 gives 4080 / 31 = 131 and v = 31 gives 255. Entries above
    // maximum stay 0, and only the 6-bit table fills all 64.
    for (unsigned v = 0; v <= maximum; ++v) scale[v] = std::uint8_t((v * 0xFF) / maximum);
    return scale;
}

}  // namespace

QImage SampleNearest(FIBITMAP* dib, int width, int height)
{
    // Float, complex and multi-channel integer types are not read here and give a null image.
    if (!dib || width <= 0 || height <= 0 || FreeImage_GetImageType(dib) != FIT_BITMAP) return {};
    const unsigned srcWidth = FreeImage_GetWidth(dib);
    const unsigned srcHeight = FreeImage_GetHeight(dib);
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (srcWidth == 0 || srcHeight == 0 || !FreeImage_HasPixels(dib)) return {};

    QImage out(width, height, QImage::Format_RGB32);
    // Allocation can fail for very large sizes; a null QImage is returned then rather than written
    // through.
    if (out.isNull()) return {};
    const std::vector<unsigned> columns = NearestMap(srcWidth, width);
    const std::vector<unsigned> rows = NearestMap(srcHeight, height);

    // Entries past the palette's used count stay 0 and draw as black.
    std::array<QRgb, 256> palette{};
    if (bpp <= 8) {
        const RGBQUAD* pal = FreeImage_GetPalette(dib);
        // Capped at 256 so a larger reported count cannot write past the array.
        const unsigned used = std::min(FreeImage_GetColorsUsed(dib), 256u);
        for (unsigned i = 0; pal && i < used; ++i) palette[i] = ToRgb(pal[i]);
    }
    // Any 16-bit image without the 565 green mask is decoded as 555.
    const bool is565 = bpp == 16 && FreeImage_GetGreenMask(dib) == FI16_565_GREEN_MASK;
    const auto scale5 = ChannelScale(0x1F);
    const auto scale6 = ChannelScale(0x3F);

    // Byte offsets of the sampled pixels in a 24- or 32-bit row.
    std::vector<unsigned> offsets;
    // Computed once instead of per row; at 24 bits column 5 starts at byte 15, at 32 bits at byte
    // 20.
    if (bpp >= 24) {
        offsets.resize(columns.size());
        for (std::size_t x = 0; x < columns.size(); ++x) offsets[x] = columns[x] * (bpp / 8);
    }

    for (int y = 0; y < height; ++y) {
        // Because the row map never decreases, equal neighbours mean the same source row, so the
        // finished row above is copied instead of sampled again.
        if (y > 0 && rows[y] == rows[y - 1]) {
            // Enlarging repeats a source row: the previous output row is it.
            std::memcpy(out.scanLine(y), out.constScanLine(y - 1), std::size_t(width) * sizeof(QRgb));
            continue;
        }
        // Scan lines are stored bottom-up.
        const BYTE* line = FreeImage_GetScanLine(dib, int(srcHeight - 1 - rows[y]));
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        switch (bpp) {
        case 1:
            for (int x = 0; x < width; ++x) {
                const unsigned c = columns[x];
                // Bit 7 of each byte is the leftmost pixel; column 10 reads byte 1 shifted right
                // by 5.
                target[x] = palette[(line[c >> 3] >> (7 - (c & 7))) & 1];
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x) {
                const unsigned c = columns[x];
                // The high nibble holds the even column; column 3 reads the low nibble of byte 1.
                target[x] = palette[(c & 1) ? (line[c >> 1] & 0x0F) : (line[c >> 1] >> 4)];
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x) target[x] = palette[line[columns[x]]];
            break;
        case 16: {
            const auto* words = reinterpret_cast<const WORD*>(line);
            for (int x = 0; x < width; ++x) {
                const WORD w = words[columns[x]];
                // 565 takes red from bits 11–15, green from 5–10 and blue from 0–4; 555 takes
                // 10–14, 5–9 and 0–4.
                if (is565)
                    target[x] =
                        qRgb(scale5[(w >> 11) & 0x1F], scale6[(w >> 5) & 0x3F], scale5[w & 0x1F]);
                else
                    target[x] =
                        qRgb(scale5[(w >> 10) & 0x1F], scale5[(w >> 5) & 0x1F], scale5[w & 0x1F]);
            }
            break;
        }
        case 24:
        case 32:
            for (int x = 0; x < width; ++x) {
                const BYTE* p = line + offsets[x];
                // FI_RGBA_* give each channel's byte position for the platform's byte order; the
                // alpha byte of a 32-bit pixel is never read.
                target[x] = qRgb(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]);
            }
            break;
        // Any other depth abandons the partly filled image and returns null.
        default: return {};
        }
    }
    return out;
}

std::optional<QPoint> ShownSource(const QSize& source, const QRect& rect, qreal ratio,
                                  const QPointF& point)
{
    // Must be the same device size the view sampled at, or the mapping would point at the wrong
    // pixel.
    const QSize sampled = DeviceSize(rect.size(), ratio);
    if (source.isEmpty() || sampled.isEmpty()) return std::nullopt;
    // The sampled picture is placed at the rectangle's corner in device
    // pixels; the point falls in the device pixel that contains it.
    const QPoint origin = (QPointF(rect.topLeft()) * ratio).toPoint();
    // floor rather than a cast toward zero keeps points just left of or above the corner negative:
    // −0.5 at ratio 1 gives −1 and is rejected.
    const std::int64_t x = static_cast<std::int64_t>(std::floor(point.x() * ratio)) - origin.x();
    const std::int64_t y = static_cast<std::int64_t>(std::floor(point.y() * ratio)) - origin.y();
    if (x < 0 || y < 0 || x >= sampled.width() || y >= sampled.height()) return std::nullopt;
    // Example: source width 100 sampled at 50 device pixels, device x 7 gives source column 14.
    return QPoint(
        int(NearestSource(unsigned(x), unsigned(source.width()), unsigned(sampled.width()))),
        int(NearestSource(unsigned(y), unsigned(source.height()), unsigned(sampled.height()))));
}

}  // namespace document
