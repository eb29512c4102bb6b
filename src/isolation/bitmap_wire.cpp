#include "isolation/bitmap_wire.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Part of the library's published interface, but missing from the header
// Debian installs; the shared library exports it. Needed to rebuild bitmaps
// loaded with FIF_LOAD_NOPIXELS, which carry no pixel buffer.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask,
                                                            unsigned green_mask, unsigned blue_mask);

namespace isolation {

using document::BitmapPtr;

namespace {

constexpr std::uint32_t kMagic = 0x57425044;  // "DPBW"
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kShapeMagic = 0x53425044;  // "DPBS"
constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
constexpr int kModelCount = FIMD_EXIF_RAW + 1;

bool preadAll(int fd, void* data, std::size_t size, off_t offset)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Gathers the small fields so that the stream costs a few large writes.
class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}

    void bytes(const void* data, std::size_t size)
    {
        if (size >= kDirect) {
            flush();
            ok_ = ok_ && writeAll(fd_, data, size);
            return;
        }
        auto* p = static_cast<const std::byte*>(data);
        buffer_.insert(buffer_.end(), p, p + size);
        if (buffer_.size() >= kDirect) flush();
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
        if (!buffer_.empty()) ok_ = ok_ && writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    int fd_;
    bool ok_ = true;
    std::vector<std::byte> buffer_;
};

// Parses a stream mapped from the descriptor `fd`. Bulk data (the pixels) is
// copied from the mapping after populating its pages in one call: faulting
// them in one by one on first read costs more than the copy on virtual
// machines, and pread() from pages another process just wrote moves each of
// them on the kernel's page lists, which here costs several times the copy.
// Kernels before 5.14 cannot populate a mapping; they get pread().
class Reader {
public:
    Reader(const std::byte* data, std::size_t size, int fd) : base_(data), p_(data), left_(size), fd_(fd) {}

    const std::byte* take(std::uint64_t size)
    {
        if (!ok_ || size > left_) {
            ok_ = false;
            return nullptr;
        }
        const std::byte* start = p_;
        p_ += size;
        left_ -= std::size_t(size);
        return start;
    }
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        if (const std::byte* p = take(sizeof value)) std::memcpy(&value, p, sizeof value);
        return value;
    }
    // A text field; false for a missing (null) text as well as on failure.
    bool text(std::string& value)
    {
        const std::uint32_t length = u32();
        if (length == kNoText) return false;
        const std::byte* p = take(length);
        value.assign(reinterpret_cast<const char*>(p ? p : p_), p ? length : 0);
        return ok_;
    }
    // Copies the next `size` bytes to `destination`.
    bool copyTo(void* destination, std::uint64_t size)
    {
        const std::byte* start = take(size);
        if (!start) return false;
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const auto first = std::uintptr_t(start) & ~(page - 1);
        if (size == 0 || madvise(reinterpret_cast<void*>(first), std::uintptr_t(start) + size - first,
                                 MADV_POPULATE_READ) == 0) {
            std::memcpy(destination, start, std::size_t(size));
            return true;
        }
        if (preadAll(fd_, destination, std::size_t(size), off_t(start - base_))) return true;
        ok_ = false;
        return false;
    }
    std::size_t left() const { return left_; }
    bool ok() const { return ok_; }

private:
    const std::byte* base_;
    const std::byte* p_;
    std::size_t left_;
    int fd_;
    bool ok_ = true;
};

void writeTag(Writer& out, FREE_IMAGE_MDMODEL model, FITAG* tag)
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

void writeRecord(Writer& out, FIBITMAP* dib, bool isThumbnail)
{
    const bool hasPixels = FreeImage_HasPixels(dib);
    out.u32(std::uint32_t(FreeImage_GetImageType(dib)));
    out.u32(FreeImage_GetWidth(dib));
    out.u32(FreeImage_GetHeight(dib));
    out.u32(FreeImage_GetBPP(dib));
    out.u32(FreeImage_GetRedMask(dib));
    out.u32(FreeImage_GetGreenMask(dib));
    out.u32(FreeImage_GetBlueMask(dib));
    out.u32(hasPixels);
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
            writeTag(out, FREE_IMAGE_MDMODEL(model), tag);
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }

    if (hasPixels) {
        const std::uint32_t pitch = FreeImage_GetPitch(dib);
        out.u32(pitch);
        out.bytes(FreeImage_GetBits(dib), std::size_t(pitch) * FreeImage_GetHeight(dib));
    }

    FIBITMAP* thumbnail = isThumbnail ? nullptr : FreeImage_GetThumbnail(dib);
    out.u32(thumbnail != nullptr);
    if (thumbnail) writeRecord(out, thumbnail, true);
}

bool readTag(Reader& in, FIBITMAP* dib)
{
    const std::uint32_t model = in.u32();
    std::string key, description;
    const bool hasKey = in.text(key);
    const bool hasDescription = in.text(description);
    const std::uint32_t id = in.u32();
    const std::uint32_t type = in.u32();
    const std::uint32_t count = in.u32();
    const std::uint32_t length = in.u32();
    const std::byte* value = in.take(length);
    if (!in.ok() || model >= kModelCount || !hasKey || id > 0xFFFF || type > FIDT_IFD8) return false;

    FITAG* tag = FreeImage_CreateTag();
    if (!tag) return false;
    bool ok = FreeImage_SetTagKey(tag, key.c_str()) && FreeImage_SetTagID(tag, WORD(id))
              && FreeImage_SetTagType(tag, FREE_IMAGE_MDTYPE(type)) && FreeImage_SetTagCount(tag, count)
              && FreeImage_SetTagLength(tag, length);
    if (ok && hasDescription) ok = FreeImage_SetTagDescription(tag, description.c_str());
    // The library checks that the length agrees with count and type.
    if (ok && length > 0) ok = FreeImage_SetTagValue(tag, value);
    if (ok) ok = FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), dib, key.c_str(), tag);
    FreeImage_DeleteTag(tag);
    return ok;
}

// The library's row length rounded up to whole 32-bit words.
std::uint64_t expectedPitch(std::uint32_t width, std::uint32_t bpp)
{
    const std::uint64_t line = (std::uint64_t(width) * bpp + 7) / 8;
    return (line + 3) & ~std::uint64_t(3);
}

// Allocates (or, header only, describes) a bitmap of `shape` after the
// checks both the result stream and the helper's early announcement pass.
BitmapPtr allocate(const BitmapShape& shape, bool headerOnly, std::uint64_t maxPixelBytes)
{
    if (shape.type > FIT_RGBAF || shape.width == 0 || shape.height == 0 || shape.width > INT_MAX
        || shape.height > INT_MAX || shape.bpp == 0 || shape.bpp > 128)
        return nullptr;
    if (!headerOnly && expectedPitch(shape.width, shape.bpp) * shape.height > maxPixelBytes) return nullptr;
    BitmapPtr dib(FreeImage_AllocateHeaderT(headerOnly, FREE_IMAGE_TYPE(shape.type), int(shape.width),
                                            int(shape.height), int(shape.bpp), shape.red, shape.green,
                                            shape.blue));
    // For types other than FIT_BITMAP the library picks the depth itself.
    if (!dib || FreeImage_GetBPP(dib.get()) != shape.bpp) return nullptr;
    return dib;
}

BitmapPtr readRecord(Reader& in, bool isThumbnail, BitmapPtr preallocated = nullptr)
{
    BitmapShape shape;
    shape.type = in.u32();
    shape.width = in.u32();
    shape.height = in.u32();
    shape.bpp = in.u32();
    shape.red = in.u32(), shape.green = in.u32(), shape.blue = in.u32();
    const bool hasPixels = in.u32() != 0;
    const std::uint32_t dpmX = in.u32(), dpmY = in.u32();
    if (!in.ok()) return nullptr;

    BitmapPtr dib;
    if (hasPixels && preallocated && FreeImage_HasPixels(preallocated.get()) && ShapeOf(preallocated.get()) == shape
        && FreeImage_GetPitch(preallocated.get()) == expectedPitch(shape.width, shape.bpp)) {
        dib = std::move(preallocated);
    } else {
        // Freed first: the two together could exceed what the program allows.
        preallocated.reset();
        // Only allocate what the stream actually carries.
        dib = allocate(shape, !hasPixels, in.left());
    }
    if (!dib) return nullptr;
    FreeImage_SetDotsPerMeterX(dib.get(), dpmX);
    FreeImage_SetDotsPerMeterY(dib.get(), dpmY);

    const std::uint32_t colours = in.u32();
    RGBQUAD* palette = FreeImage_GetPalette(dib.get());
    if (colours != (palette ? FreeImage_GetColorsUsed(dib.get()) : 0)) return nullptr;
    if (const std::byte* p = in.take(std::uint64_t(colours) * sizeof(RGBQUAD)); p && colours)
        std::memcpy(palette, p, colours * sizeof(RGBQUAD));

    const std::uint32_t transparent = in.u32();
    const std::byte* table = in.take(transparent);
    const bool isTransparent = in.u32() != 0;
    if (!in.ok() || transparent > 256) return nullptr;
    if (transparent)
        FreeImage_SetTransparencyTable(dib.get(), const_cast<BYTE*>(reinterpret_cast<const BYTE*>(table)),
                                       int(transparent));
    FreeImage_SetTransparent(dib.get(), isTransparent);

    const bool hasBackground = in.u32() != 0;
    RGBQUAD background{};
    if (const std::byte* p = in.take(sizeof background)) std::memcpy(&background, p, sizeof background);
    if (hasBackground) FreeImage_SetBackgroundColor(dib.get(), &background);

    const std::uint32_t iccFlags = in.u32();
    const std::uint32_t iccSize = in.u32();
    const std::byte* iccData = in.take(iccSize);
    if (!in.ok() || iccFlags > 0xFFFF) return nullptr;
    if (iccSize) FreeImage_CreateICCProfile(dib.get(), const_cast<std::byte*>(iccData), long(iccSize));
    if (FIICCPROFILE* icc = FreeImage_GetICCProfile(dib.get())) icc->flags = WORD(iccFlags);

    const std::uint32_t tags = in.u32();
    for (std::uint32_t i = 0; i < tags && in.ok(); ++i)
        if (!readTag(in, dib.get())) return nullptr;

    if (hasPixels) {
        const std::uint32_t pitch = in.u32();
        if (pitch != FreeImage_GetPitch(dib.get())) return nullptr;
        if (!in.copyTo(FreeImage_GetBits(dib.get()), std::uint64_t(pitch) * shape.height)) return nullptr;
    }

    const bool hasThumbnail = in.u32() != 0;
    if (hasThumbnail) {
        if (isThumbnail) return nullptr;
        BitmapPtr thumbnail = readRecord(in, true);
        if (!thumbnail || !FreeImage_SetThumbnail(dib.get(), thumbnail.get())) return nullptr;
    }
    return in.ok() ? std::move(dib) : nullptr;
}

}  // namespace

BitmapShape ShapeOf(FIBITMAP* dib)
{
    BitmapShape shape;
    shape.type = std::uint32_t(FreeImage_GetImageType(dib));
    shape.width = FreeImage_GetWidth(dib);
    shape.height = FreeImage_GetHeight(dib);
    shape.bpp = FreeImage_GetBPP(dib);
    shape.red = FreeImage_GetRedMask(dib);
    shape.green = FreeImage_GetGreenMask(dib);
    shape.blue = FreeImage_GetBlueMask(dib);
    return shape;
}

bool WriteShape(int fd, const BitmapShape& shape)
{
    const std::uint32_t message[] = {kShapeMagic, shape.type, shape.width, shape.height,
                                     shape.bpp,   shape.red,  shape.green, shape.blue};
    static_assert(sizeof message == kShapeMessageSize);
    return writeAll(fd, message, sizeof message);
}

std::optional<BitmapShape> ParseShape(const std::byte* message, std::size_t size)
{
    std::uint32_t fields[kShapeMessageSize / 4];
    if (size != sizeof fields) return std::nullopt;
    std::memcpy(fields, message, sizeof fields);
    if (fields[0] != kShapeMagic) return std::nullopt;
    return BitmapShape{fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
}

BitmapPtr AllocateBitmap(const BitmapShape& shape, std::uint64_t maxPixelBytes)
{
    return allocate(shape, false, maxPixelBytes);
}

bool WriteBitmap(int fd, FIBITMAP* dib)
{
    if (!dib) return false;
    Writer out(fd);
    out.u32(kMagic);
    out.u32(kVersion);
    writeRecord(out, dib, false);
    return out.finish();
}

BitmapPtr ReadBitmap(int fd, BitmapPtr preallocated)
{
    struct stat info{};
    if (fstat(fd, &info) != 0 || info.st_size <= 0) return nullptr;
    const auto size = std::size_t(info.st_size);
    // Read-only and private: nothing here can change the file.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return nullptr;
    Reader in(static_cast<const std::byte*>(mapped), size, fd);
    BitmapPtr dib;
    if (in.u32() == kMagic && in.u32() == kVersion) dib = readRecord(in, false, std::move(preallocated));
    // Trailing bytes mean the two sides disagree about the layout.
    if (!in.ok() || in.left() != 0) dib.reset();
    munmap(mapped, size);
    return dib;
}

}  // namespace isolation
