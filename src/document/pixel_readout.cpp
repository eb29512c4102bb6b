/*
 * Turns one pixel into a line of text: its coordinates, then named channel values. PixelReadout
 * checks the bitmap and bounds and flips y to the stored row. It then hands standard bitmaps to
 * StandardValue and every other image type to TypedValue. Either helper returns an empty string
 * when it cannot read the pixel, and PixelReadout then returns empty too. Channels builds every
 * "name value" list, so all branches share one layout.
 */
#include "document/pixel_readout.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace document {

namespace {

// A float sample with up to 6 significant digits, like a spreadsheet cell.
QString Number(double v)
{
    // Examples: 0.1234567 gives "0.123457", and 1234567.0 gives "1.23457e+06".
    return QString::number(v, 'g', 6);
}

QString Channels(std::initializer_list<std::pair<const char*, QString>> channels)
{
    QStringList parts;
    // Example: {"R", "12"}, {"G", "3"} gives "R 12  G 3", pairs two spaces apart.
    for (const auto& [name, value] : channels) parts << QString::fromUtf8(name) + u' ' + value;
    return parts.join(QStringLiteral("  "));
}

QString Rgb(const RGBQUAD& c)
{
    return Channels({{"R", QString::number(c.rgbRed)},
                     {"G", QString::number(c.rgbGreen)},
                     {"B", QString::number(c.rgbBlue)}});
}

// Reads element x of the scan line as T with no checks; the caller must have checked x against the
// width and picked T to match the image type.
template <typename T>
const T& Sample(FIBITMAP* dib, unsigned x, unsigned row)
{
    return reinterpret_cast<const T*>(FreeImage_GetScanLine(dib, int(row)))[x];
}

QString StandardValue(FIBITMAP* dib, unsigned x, unsigned row)
{
    const unsigned bpp = FreeImage_GetBPP(dib);
    // 1-, 4- and 8-bit images hold palette indices.
    if (bpp <= 8) {
        BYTE index = 0;
        // When the library cannot read the index, the readout is empty.
        if (!FreeImage_GetPixelIndex(dib, x, row, &index)) return {};
        // An 8-bit image whose palette is the grey ramp holds levels.
        if (bpp == 8 && FreeImage_GetColorType(dib) == FIC_MINISBLACK)
            return Channels({{"灰度", QString::number(index)}});
        const RGBQUAD* palette = FreeImage_GetPalette(dib);
        const RGBQUAD colour =
            palette && index < FreeImage_GetColorsUsed(dib) ? palette[index] : RGBQUAD{};
        return Channels({{"索引", QString::number(index)}}) + QStringLiteral("  ") + Rgb(colour);
    }
    // 16-, 24- and 32-bit pixels are read as colours by the library.
    RGBQUAD colour{};
    if (!FreeImage_GetPixelColor(dib, x, row, &colour)) return {};
    // Only 32-bit pixels show alpha, taken from rgbReserved.
    if (bpp == 32) return Rgb(colour) + QStringLiteral("  A ") + QString::number(colour.rgbReserved);
    return Rgb(colour);
}

QString TypedValue(FIBITMAP* dib, unsigned x, unsigned row)
{
    // Each case reads the sample type that matches the image type, so integers print exactly and
    // floats through Number.
    switch (FreeImage_GetImageType(dib)) {
    case FIT_UINT16: return Channels({{"灰度", QString::number(Sample<WORD>(dib, x, row))}});
    case FIT_INT16: return Channels({{"灰度", QString::number(Sample<short>(dib, x, row))}});
    case FIT_UINT32: return Channels({{"灰度", QString::number(Sample<DWORD>(dib, x, row))}});
    case FIT_INT32: return Channels({{"灰度", QString::number(Sample<LONG>(dib, x, row))}});
    case FIT_FLOAT: return Channels({{"灰度", Number(Sample<float>(dib, x, row))}});
    case FIT_DOUBLE: return Channels({{"灰度", Number(Sample<double>(dib, x, row))}});
    case FIT_COMPLEX: {
        const FICOMPLEX& c = Sample<FICOMPLEX>(dib, x, row);
        // Complex samples show real and imaginary parts, not the magnitude used for display.
        return Channels({{"实部", Number(c.r)}, {"虚部", Number(c.i)}});
    }
    case FIT_RGB16: {
        const FIRGB16& c = Sample<FIRGB16>(dib, x, row);
        return Channels({{"R", QString::number(c.red)},
                         {"G", QString::number(c.green)},
                         {"B", QString::number(c.blue)}});
    }
    case FIT_RGBA16: {
        const FIRGBA16& c = Sample<FIRGBA16>(dib, x, row);
        return Channels({{"R", QString::number(c.red)},
                         {"G", QString::number(c.green)},
                         {"B", QString::number(c.blue)},
                         {"A", QString::number(c.alpha)}});
    }
    case FIT_RGBF: {
        const FIRGBF& c = Sample<FIRGBF>(dib, x, row);
        return Channels({{"R", Number(c.red)}, {"G", Number(c.green)}, {"B", Number(c.blue)}});
    }
    case FIT_RGBAF: {
        const FIRGBAF& c = Sample<FIRGBAF>(dib, x, row);
        return Channels({{"R", Number(c.red)},
                         {"G", Number(c.green)},
                         {"B", Number(c.blue)},
                         {"A", Number(c.alpha)}});
    }
    // Any other image type gives an empty readout, which PixelReadout passes on.
    default: return {};
    }
}

}  // namespace

QString PixelReadout(FIBITMAP* dib, unsigned x, unsigned y)
{
    // Null and header-only bitmaps have no pixel to read.
    if (!dib || !FreeImage_HasPixels(dib)) return {};
    const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
    if (x >= width || y >= height) return {};
    // Scan lines are stored bottom-up.
    const unsigned row = height - 1 - y;
    const QString value =
        FreeImage_GetImageType(dib) == FIT_BITMAP ? StandardValue(dib, x, row) : TypedValue(dib, x, row);
    if (value.isEmpty()) return {};
    // The coordinates shown are the top-down ones passed in, for example "(3, 0)  R 1  G 2  B 3".
    return QStringLiteral("(%1, %2)  ").arg(x).arg(y) + value;
}

}  // namespace document
