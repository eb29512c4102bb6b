#include "isolation/bitmap_wire.h"

#include "isolation/descriptor_io.h"
#include "isolation/serving_allocation.h"
#include "isolation/wire_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// Part of the library's published interface, but missing from the header
// Debian installs; the shared library exports it. Needed to rebuild bitmaps
// loaded with FIF_LOAD_NOPIXELS, which carry no pixel buffer.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type,
                                                            int width, int height, int bpp,
                                                            unsigned red_mask, unsigned green_mask,
                                                            unsigned blue_mask);

namespace isolation {

using pixels::BitmapPtr;

namespace {

constexpr std::uint32_t kMagic = 0x57425044;  // "DPBW"
constexpr std::uint32_t kVersion = 1;
constexpr int kModelCount = FIMD_EXIF_RAW + 1;

// Gathers the small fields so that the stream costs a few large writes.
class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}

    void bytes(const void* data, std::size_t size)
    {
        if (size >= kDirect) {
            flush();
            ok_ = ok_ && WriteAll(fd_, data, size);
            return;
        }
        if (used_ + size > kDirect) flush();
        if (size) std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    }
    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void text(const char* value)
    {
        if (!value) {
            u32(kNoText);
            return;
        }
        const std::size_t length = std::strlen(value);
        u32(std::uint32_t(length));
        bytes(value, length);
    }
    bool finish()
    {
        flush();
        return ok_;
    }

private:
    static constexpr std::size_t kDirect = 1 << 16;

    void flush()
    {
        if (used_) ok_ = ok_ && WriteAll(fd_, buffer_.data(), used_);
        used_ = 0;
    }

    int fd_;
    bool ok_ = true;
    std::size_t used_ = 0;
    std::array<std::byte, kDirect> buffer_;
};

void WriteTag(Writer& out, FREE_IMAGE_MDMODEL model, FITAG* tag)
{
    out.u32(std::uint32_t(model));
    out.text(FreeImage_GetTagKey(tag));
    out.text(FreeImage_GetTagDescription(tag));
    out.u32(FreeImage_GetTagID(tag));
    out.u32(std::uint32_t(FreeImage_GetTagType(tag)));
    out.u32(FreeImage_GetTagCount(tag));
    const void* value = FreeImage_GetTagValue(tag);
    const std::uint32_t length = value ? FreeImage_GetTagLength(tag) : 0;
    out.u32(length);
    out.bytes(value, length);
}

// `streamed`: the pixels went down the pixel pipe; `pixels`: they are
// there instead of in the bitmap. Either belongs to a bitmap loaded without
// its pixels.
void WriteRecord(Writer& out, FIBITMAP* dib, bool isThumbnail, bool streamed = false,
                 const std::byte* pixels = nullptr)
{
    const bool hasPixels = FreeImage_HasPixels(dib) || streamed || pixels;
    out.u32(std::uint32_t(FreeImage_GetImageType(dib)));
    out.u32(FreeImage_GetWidth(dib));
    out.u32(FreeImage_GetHeight(dib));
    out.u32(FreeImage_GetBPP(dib));
    out.u32(FreeImage_GetRedMask(dib));
    out.u32(FreeImage_GetGreenMask(dib));
    out.u32(FreeImage_GetBlueMask(dib));
    out.u32(hasPixels ? streamed ? kPixelsStreamed : 1 : 0);
    out.u32(FreeImage_GetDotsPerMeterX(dib));
    out.u32(FreeImage_GetDotsPerMeterY(dib));

    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    const std::uint32_t colours = palette ? FreeImage_GetColorsUsed(dib) : 0;
    out.u32(colours);
    out.bytes(palette, colours * sizeof(RGBQUAD));

    const std::uint32_t transparent = FreeImage_GetTransparencyCount(dib);
    out.u32(transparent);
    out.bytes(FreeImage_GetTransparencyTable(dib), transparent);
    out.u32(FreeImage_IsTransparent(dib));

    RGBQUAD background{};
    const bool hasBackground = FreeImage_GetBackgroundColor(dib, &background);
    out.u32(hasBackground);
    out.bytes(&background, sizeof background);

    const FIICCPROFILE* icc = FreeImage_GetICCProfile(dib);
    const std::uint32_t iccSize = icc && icc->data ? icc->size : 0;
    out.u32(icc ? icc->flags : 0);
    out.u32(iccSize);
    out.bytes(iccSize ? icc->data : nullptr, iccSize);

    std::uint32_t tags = 0;
    for (int model = 0; model < kModelCount; ++model)
        tags += FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), dib);
    out.u32(tags);
    for (int model = 0; model < kModelCount; ++model) {
        FITAG* tag = nullptr;
        FIMETADATA* search = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), dib, &tag);
        if (!search) continue;
        do {
            WriteTag(out, FREE_IMAGE_MDMODEL(model), tag);
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }

    if (hasPixels) {
        const std::uint32_t pitch = FreeImage_GetPitch(dib);
        out.u32(pitch);
        if (!streamed)
            out.bytes(pixels ? pixels : reinterpret_cast<const std::byte*>(FreeImage_GetBits(dib)),
                      std::size_t(pitch) * FreeImage_GetHeight(dib));
    }

    FIBITMAP* thumbnail = isThumbnail ? nullptr : FreeImage_GetThumbnail(dib);
    out.u32(thumbnail != nullptr);
    if (thumbnail) WriteRecord(out, thumbnail, true);
}

// Reads one record without allocating anything for its pixels; false when
// the stream ends too soon.
bool ParseRecord(WireReader& in, WireRecord& record)
{
    BitmapShape& shape = record.shape;
    shape.type = in.u32();
    shape.width = in.u32();
    shape.height = in.u32();
    shape.bpp = in.u32();
    shape.red = in.u32(), shape.green = in.u32(), shape.blue = in.u32();
    record.hasPixels = in.u32();
    record.dotsPerMeterX = in.u32();
    record.dotsPerMeterY = in.u32();
    record.colours = in.u32();
    record.palette = in.span(std::uint64_t(record.colours) * sizeof(RGBQUAD));
    record.transparencyCount = in.u32();
    record.transparencyTable = in.span(record.transparencyCount);
    record.isTransparent = in.u32();
    record.hasBackground = in.u32();
    if (const std::byte* p = in.take(sizeof record.background))
        std::memcpy(&record.background, p, sizeof record.background);
    record.iccFlags = in.u32();
    record.icc = in.span(in.u32());
    const std::uint32_t tags = in.u32();
    for (std::uint32_t i = 0; i < tags && in.ok(); ++i) {
        WireTag& tag = record.tags.emplace_back();
        tag.model = in.u32();
        tag.hasKey = in.text(tag.key);
        tag.hasDescription = in.text(tag.description);
        tag.id = in.u32();
        tag.type = in.u32();
        tag.count = in.u32();
        tag.value = in.span(in.u32());
    }
    if (record.hasPixels) {
        record.pitch = in.u32();
        if (record.hasPixels != kPixelsStreamed)
            record.pixels = in.pixels(std::uint64_t(record.pitch) * shape.height);
    }
    record.hasThumbnail = in.u32();
    // Deeper nesting is refused by CheckRecord; parsing stops at one level.
    if (record.hasThumbnail && in.ok() && !record.thumbnail) {
        record.thumbnail = std::make_unique<WireRecord>();
        WireRecord& thumbnail = *record.thumbnail;
        if (!ParseRecord(in, thumbnail)) return false;
        if (thumbnail.hasThumbnail) return false;
    }
    return in.ok();
}

bool AddTag(FIBITMAP* dib, const WireTag& wire)
{
    FITAG* tag = FreeImage_CreateTag();
    if (!tag) return false;
    const auto length = std::uint32_t(wire.value.size());
    bool ok = FreeImage_SetTagKey(tag, wire.key.c_str()) && FreeImage_SetTagID(tag, WORD(wire.id)) &&
              FreeImage_SetTagType(tag, FREE_IMAGE_MDTYPE(wire.type)) &&
              FreeImage_SetTagCount(tag, wire.count) && FreeImage_SetTagLength(tag, length);
    if (ok && wire.hasDescription) ok = FreeImage_SetTagDescription(tag, wire.description.c_str());
    // The library checks that the length agrees with count and type.
    if (ok && length > 0) ok = FreeImage_SetTagValue(tag, wire.value.data());
    if (ok) ok = FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(wire.model), dib, wire.key.c_str(), tag);
    FreeImage_DeleteTag(tag);
    return ok;
}

// Whether the bytes past each row's pixels, up to the pitch, are all zero,
// as the library's own allocation leaves them. Its copy of a bitmap whose
// pixels live elsewhere (which some writers make) copies only the pixels:
// other padding would then reach the file as zeros instead of as it was.
bool PaddingIsZero(const WireRecord& record, const std::byte* pixels)
{
    const std::uint64_t line = (std::uint64_t(record.shape.width) * record.shape.bpp + 7) / 8;
    for (std::uint64_t row = 0; row < record.shape.height; ++row)
        for (std::uint64_t i = line; i < record.pitch; ++i)
            if (pixels[row * record.pitch + i] != std::byte{0}) return false;
    return true;
}

// Builds the bitmap of a record that passed CheckRecord. Pixels that fit
// into `room` are read there and stay there, as the bitmap's own (see
// ReadBitmapInto). Others are read into memory of ours, which the library
// does not clear first, and stay there (AdoptPixels); so do pixels that came
// down the pixel pipe.
BitmapPtr BuildRecord(const WireReader& in, const WireRecord& record, const CopyProgress& between,
                      const StreamedPixels& streamed = {}, std::span<std::byte> room = {})
{
    const BitmapShape& shape = record.shape;
    std::byte* own = nullptr;  // pixels in place already, kept as the bitmap's
    pixels::PixelMemory held;  // the pixels, read or landed in memory of ours
    if (record.hasPixels == 1 && record.pixels.size <= room.size()) {
        if (!in.copy(record.pixels, room.data(), between)) return nullptr;
        if (PaddingIsZero(record, room.data())) own = room.data();
    } else if (record.hasPixels == 1) {
        held = pixels::PixelMemory(std::size_t(record.pixels.size), pixels::PixelMemory::Kind::kHeap);
        if (!held || !in.copy(record.pixels, held.data(), between)) return nullptr;
    } else if (record.hasPixels == kPixelsStreamed) {
        if (streamed) held = streamed(shape.height, record.pitch);
        if (!held) return nullptr;
    }
    if (held && PaddingIsZero(record, held.data())) own = held.data();
    // By value: it runs on a thread of its own.
    const auto allocate = [shape, headerOnly = !record.hasPixels] {
        return FreeImage_AllocateHeaderT(headerOnly, FREE_IMAGE_TYPE(shape.type), int(shape.width),
                                         int(shape.height), int(shape.bpp), shape.red, shape.green,
                                         shape.blue);
    };
    // The library zero-fills what it allocates: for a large image that is
    // seconds of page faults, during which the caller's turns and time limit
    // must go on.
    const bool large = record.hasPixels && PixelBytes(shape) > WireReader::kPiece;
    BitmapPtr dib;
    if (own) {
        dib.reset(FreeImage_ConvertFromRawBitsEx(
            FALSE, reinterpret_cast<BYTE*>(own), FREE_IMAGE_TYPE(shape.type), int(shape.width),
            int(shape.height), int(record.pitch), shape.bpp, shape.red, shape.green, shape.blue, FALSE));
        if (dib && own == held.data()) pixels::AdoptPixels(dib.get(), std::move(held));
    } else {
        dib = large && between ? AllocateServing(allocate, between) : BitmapPtr(allocate());
    }
    if (!dib || ShapeOf(dib.get()) != shape) return nullptr;
    FreeImage_SetDotsPerMeterX(dib.get(), record.dotsPerMeterX);
    FreeImage_SetDotsPerMeterY(dib.get(), record.dotsPerMeterY);
    if (!record.palette.empty())
        std::memcpy(FreeImage_GetPalette(dib.get()), record.palette.data(), record.palette.size());
    if (record.transparencyCount)
        FreeImage_SetTransparencyTable(
            dib.get(), const_cast<BYTE*>(reinterpret_cast<const BYTE*>(record.transparencyTable.data())),
            int(record.transparencyCount));
    FreeImage_SetTransparent(dib.get(), record.isTransparent);
    if (record.hasBackground) {
        RGBQUAD background = record.background;
        FreeImage_SetBackgroundColor(dib.get(), &background);
    }
    if (!record.icc.empty())
        FreeImage_CreateICCProfile(dib.get(), const_cast<std::byte*>(record.icc.data()),
                                   long(record.icc.size()));
    if (FIICCPROFILE* icc = FreeImage_GetICCProfile(dib.get())) icc->flags = WORD(record.iccFlags);
    for (const WireTag& tag : record.tags)
        if (!AddTag(dib.get(), tag)) return nullptr;
    if (record.hasPixels) {
        if (FreeImage_GetPitch(dib.get()) != record.pitch) return nullptr;
        // Pixels whose lines' padding is not zero go into the library's own
        // memory, whose copies keep the padding.
        if (!own && held)
            std::memcpy(FreeImage_GetBits(dib.get()), held.data(),
                        std::size_t(record.pitch) * shape.height);
        else if (!own && !in.copy(record.pixels,
                                  reinterpret_cast<std::byte*>(FreeImage_GetBits(dib.get())), between))
            return nullptr;
    }
    if (record.thumbnail) {
        const BitmapPtr thumbnail = BuildRecord(in, *record.thumbnail, between);
        if (!thumbnail || !FreeImage_SetThumbnail(dib.get(), thumbnail.get())) return nullptr;
    }
    return dib;
}

bool WriteStream(int fd, FIBITMAP* dib, bool pixelsStreamed, const std::byte* pixels,
                 std::uint64_t* keptLength)
{
    if (!dib) return false;
    Writer out(fd);
    out.u32(kMagic);
    out.u32(kVersion);
    WriteRecord(out, dib, false, pixelsStreamed, pixels);
    if (!out.finish()) return false;
    // A file given with room made ahead ends where the stream does. Its
    // length is asked of lseek(), not fstat(), which the helper's sandbox
    // only emulates, through a signal.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (keptLength) {
        *keptLength = std::uint64_t(end);
        return end > 0;
    }
    const off_t size = end < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (size < 0 || lseek(fd, end, SEEK_SET) != end || size <= end) return true;
    return ftruncate(fd, end) == 0;
}

}  // namespace

bool WriteBitmap(int fd, FIBITMAP* dib, bool pixelsStreamed, std::uint64_t* keptLength)
{
    return WriteStream(fd, dib, pixelsStreamed, nullptr, keptLength);
}

bool WriteBitmapWithPixels(int fd, FIBITMAP* header, const std::byte* pixels, std::uint64_t* keptLength)
{
    return pixels && WriteStream(fd, header, false, pixels, keptLength);
}

namespace {

// Reads the stream in `fd` (its first `length` bytes; all of it for 0),
// parses and checks it whole and builds its bitmap.
BitmapPtr ReadAndBuild(int fd, std::uint64_t maxPixelBytes, const CopyProgress& between,
                       bool releaseBehind, const StreamedPixels& streamed = {},
                       std::span<std::byte> room = {}, std::uint64_t length = 0)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size <= 0) return nullptr;
    if (length > std::uint64_t(info.st_size)) return nullptr;
    WireReader in(fd, length != 0 ? length : std::uint64_t(info.st_size), releaseBehind);
    WireRecord record;
    // Trailing bytes mean the two sides disagree about the layout.
    if (in.u32() == kMagic && in.u32() == kVersion && ParseRecord(in, record) && in.left() == 0 &&
        !CheckRecord(record, maxPixelBytes))
        return BuildRecord(in, record, between, streamed, room);
    return nullptr;
}

}  // namespace

BitmapPtr ReadBitmap(int fd, std::uint64_t maxPixelBytes, const CopyProgress& between,
                     const StreamedPixels& streamed, std::uint64_t length)
{
    return ReadAndBuild(fd, maxPixelBytes, between, true, streamed, {}, length);
}

BitmapPtr ReadBitmapInto(int fd, std::uint64_t maxPixelBytes, std::span<std::byte> room)
{
    return ReadAndBuild(fd, maxPixelBytes, {}, false, {}, room);
}

}  // namespace isolation
