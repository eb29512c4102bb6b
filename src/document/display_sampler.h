#pragma once

#include <FreeImage.h>

#include <cstdint>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>

namespace document {

// The standard bitmap `dib` (1, 4, 8, 16, 24 or 32 bits per pixel) stretched
// to width x height by nearest-neighbour sampling, as an opaque RGB32 image.
// Destination column x shows source column floor(x * sourceWidth / width),
// likewise for rows counted from the top, so shrinking drops whole rows and
// columns and enlarging repeats them. Alpha is ignored. A null image for any
// other kind of bitmap or an empty size.
QImage SampleNearest(FIBITMAP* dib, int width, int height);

// The source element SampleNearest shows at destination index `i` when
// `source` elements are stretched over `destination`.
inline unsigned NearestSource(unsigned i, unsigned source, unsigned destination)
{
    return unsigned((std::uint64_t(i) * source) / destination);
}

// The device-pixel size at which a view samples a rectangle of `size`
// logical pixels on a screen of `ratio` device pixels per logical pixel,
// rounded as Qt rounds a widget's device geometry.
inline QSize DeviceSize(const QSize& size, qreal ratio)
{
    return size * ratio;
}

// Which pixel (x, y, top row first) of a `source`-sized image a view shows
// at the logical point `point`, when it drew the image sampled at
// DeviceSize(rect.size(), ratio) with its top-left corner at rect's: the
// device pixel under the point, mapped back as SampleNearest samples.
// nullopt outside the drawn rectangle.
std::optional<QPoint> ShownSource(const QSize& source, const QRect& rect, qreal ratio,
                                  const QPointF& point);

}  // namespace document
