/*
 * Writes a JpegStream header as a byte vector and reads one back from a descriptor. The header is
 * a run of 32-bit words: the magic, width, height, components, both densities packed into one
 * word, and the marker count, followed by each marker's code, size and payload. ReadJpegStream
 * mirrors SerializeJpegStream word for word, so a change to either must be made to both.
 */
#include "isolation/jpeg_stream.h"

#include "isolation/descriptor_io.h"

#include <cstring>

namespace isolation {
namespace {

// The longest payload one JPEG marker holds.
constexpr std::size_t kMarkerPayload = 65533;
constexpr std::uint32_t kJpegStreamMagic = 0x31534a44;  // "DJS1"

void Put(std::vector<std::byte>& out, std::uint32_t value)
{
    // Values go in the machine's own byte order, the order in which Take reads them back.
    const auto* bytes = reinterpret_cast<const std::byte*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

bool Take(int fd, std::uint32_t& value)
{
    return ReadAll(fd, &value, sizeof value);
}

}  // namespace

std::vector<std::byte> SerializeJpegStream(const JpegStream& stream)
{
    std::vector<std::byte> out;
    Put(out, kJpegStreamMagic);
    Put(out, stream.width);
    Put(out, stream.height);
    Put(out, stream.components);
    // The x density takes the low 16 bits and the y density the high 16; for example, 72 and 300
    // give 72 + (300 << 16) = 19660872.
    Put(out, std::uint32_t(stream.xDensity) | std::uint32_t(stream.yDensity) << 16);
    Put(out, std::uint32_t(stream.markers.size()));
    for (const JpegStream::Marker& marker : stream.markers) {
        Put(out, std::uint32_t(marker.code));
        Put(out, std::uint32_t(marker.data.size()));
        out.insert(out.end(), marker.data.begin(), marker.data.end());
    }
    return out;
}

std::optional<JpegStream> ReadJpegStream(int fd)
{
    JpegStream stream;
    std::uint32_t magic = 0, densities = 0, count = 0;
    if (!Take(fd, magic) || magic != kJpegStreamMagic || !Take(fd, stream.width) ||
        !Take(fd, stream.height) || !Take(fd, stream.components) || !Take(fd, densities) ||
        !Take(fd, count))
        return std::nullopt;
    if (stream.width == 0 || stream.height == 0 || stream.width > kJpegMaxSide ||
        stream.height > kJpegMaxSide || (stream.components != 1 && stream.components != 3))
        return std::nullopt;
    stream.xDensity = std::uint16_t(densities);
    stream.yDensity = std::uint16_t(densities >> 16);
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t code = 0, size = 0;
        if (!Take(fd, code) || !Take(fd, size) || code > 0xff || size == 0 || size > kMarkerPayload)
            return std::nullopt;
        // The running total is checked before each payload is allocated, so the announced sizes
        // cannot make it allocate past kJpegMaxMarkerBytes.
        total += size;
        if (total > kJpegMaxMarkerBytes) return std::nullopt;
        JpegStream::Marker marker{int(code), std::vector<std::byte>(size)};
        if (!ReadAll(fd, marker.data.data(), size)) return std::nullopt;
        stream.markers.push_back(std::move(marker));
    }
    return stream;
}

}  // namespace isolation
