// The reader module for Windows bitmaps FreeImage refuses (V4/V5 headers,
// bit fields of any masks, RLE with such headers, top-down rows): Qt's own
// BMP reader. Chosen over gdk-pixbuf's because it keeps the alpha of
// ARGB1555/ARGB4444 files, which gdk-pixbuf drops or garbles. Qt's image
// conversions may fan out to a thread pool, which the sandbox forbids, so
// the pixels are taken from the reader's own formats here.
#include "isolation/helper/readers/decoded_rows.h"
#include "isolation/helper/readers/reader_module.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>

#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::uint32_t LittleEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[3]) << 24);
}

bool Read(const unsigned char* data, std::size_t size, QImage& image)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer, "bmp");
    // A file that ends early leaves the rows it lacks as they were: black,
    // not whatever the memory held before.
    const QSize sides = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (sides.isValid() && format != QImage::Format_Invalid) {
        image = QImage(sides, format);
        if (!image.isNull()) image.fill(0);
    }
    return reader.read(&image) && !image.isNull();
}

// One row of the image as 8-bit grey, RGB or RGBA, whatever format the
// reader chose; `channels` decides how many bytes each pixel takes.
void TakeRow(const QImage& image, int y, unsigned channels, unsigned char* out)
{
    const auto put = [&](QRgb pixel) {
        if (channels == 1) {
            *out++ = static_cast<unsigned char>(qRed(pixel));
            return;
        }
        *out++ = static_cast<unsigned char>(qRed(pixel));
        *out++ = static_cast<unsigned char>(qGreen(pixel));
        *out++ = static_cast<unsigned char>(qBlue(pixel));
        if (channels == 4) *out++ = static_cast<unsigned char>(qAlpha(pixel));
    };
    const int width = image.width();
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) put(in[x]);
        return;
    }
    for (int x = 0; x < width; ++x) put(image.pixel(x, y));  // un-premultiplied, palette looked up
}

// A 1×1 24-bit bitmap: reading it once runs the reader's lazy set-up.
constexpr std::array<unsigned char, 58> kTinyBitmap = {
    'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,   24,
    0,   0,   0,  0, 0, 4, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};

void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" bool DipbenchPrepareReader(std::uint64_t memoryBytes)
{
    // The reader warns about damaged files; Qt's logging reads its rule
    // files on the first warning, which inside the sandbox would be an
    // opened file. Read them now, and send the warnings nowhere.
    qInstallMessageHandler(Silent);
    QLoggingCategory::defaultCategory()->isWarningEnabled();
    qWarning("%s", "");
    // Only the readers built into QtGui: no plug-in folder is searched.
    QCoreApplication::setLibraryPaths({});
    // Qt refuses images above its own limit; the helper's cap is the one.
    QImageReader::setAllocationLimit(int(std::min<std::uint64_t>(memoryBytes >> 20, 1u << 30)));
    QImage image;
    return Read(kTinyBitmap.data(), kTinyBitmap.size(), image) && image.width() == 1;
}

extern "C" FIBITMAP* DipbenchReadImage(const unsigned char* data, std::size_t size)
{
    QImage image;
    if (!Read(data, size, image)) return nullptr;
    isolation::DecodedRows rows;
    rows.width = std::uint32_t(image.width());
    rows.height = std::uint32_t(image.height());
    rows.channels = image.hasAlphaChannel() ? 4 : image.allGray() ? 1 : 3;
    rows.stride = std::size_t(rows.width) * rows.channels;
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(rows.stride * rows.height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (std::uint32_t y = 0; y < rows.height; ++y)
        TakeRow(image, int(y), rows.channels, &pixels[y * rows.stride]);
    rows.top = reinterpret_cast<const std::byte*>(pixels.data());
    FIBITMAP* dib = isolation::BitmapFromRows(rows);
    // The file's resolution where it states one; the library's default
    // otherwise.
    if (dib && size >= 46 && LittleEndian32(data + 14) >= 40) {
        const std::uint32_t x = LittleEndian32(data + 38), y = LittleEndian32(data + 42);
        if (x > 0 && x < 0x7FFFFFFF) FreeImage_SetDotsPerMeterX(dib, x);
        if (y > 0 && y < 0x7FFFFFFF) FreeImage_SetDotsPerMeterY(dib, y);
    }
    return dib;
}
