#include "document/image_decoder.h"

#include "document/freeimage_library.h"

#include <cstdio>
#include <filesystem>

namespace document {
namespace {

ImageDecoder* g_active = nullptr;

bool isReadableFile(const std::string& utf8Path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(utf8Path), error)) return false;
    std::FILE* file = std::fopen(utf8Path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

DecodeResult DecodeFile(const std::string& utf8Path, int flag)
{
    EnsureFreeImage();
    DecodeResult result;
    if (!isReadableFile(utf8Path)) {
        result.status = LoadStatus::Unreadable;
        return result;
    }
    // On Linux the library's wide-character entry points do nothing useful;
    // its char* functions take the UTF-8 bytes straight to the file system.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(utf8Path.c_str(), 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(utf8Path.c_str());
    if (fif == FIF_UNKNOWN) {
        result.status = LoadStatus::NotIdentified;
        return result;
    }
    if (!FreeImage_FIFSupportsReading(fif)) {
        result.status = LoadStatus::NotReadable;
        return result;
    }
    result.bitmap.reset(FreeImage_Load(fif, utf8Path.c_str(), flag));
    result.status = result.bitmap ? LoadStatus::Loaded : LoadStatus::Damaged;
    return result;
}

DecodeResult DecodeBuffer(const std::byte* data, std::size_t size, int flag)
{
    EnsureFreeImage();
    DecodeResult result;
    if (!data || size == 0 || size > 0xFFFFFFFFu) {
        result.status = LoadStatus::NotIdentified;
        return result;
    }
    // The library's memory stream only reads from the buffer it is given.
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(data)),
                                            static_cast<DWORD>(size));
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (fif == FIF_UNKNOWN) {
        result.status = LoadStatus::NotIdentified;
    } else if (!FreeImage_FIFSupportsReading(fif)) {
        result.status = LoadStatus::NotReadable;
    } else {
        result.bitmap.reset(FreeImage_LoadFromMemory(fif, memory, flag));
        result.status = result.bitmap ? LoadStatus::Loaded : LoadStatus::Damaged;
    }
    FreeImage_CloseMemory(memory);
    return result;
}

DecodeResult InProcessDecoder::DecodeMemory(const std::byte* data, std::size_t size, int flag)
{
    return DecodeBuffer(data, size, flag);
}

DecodeResult InProcessDecoder::Decode(const std::string& utf8Path, int flag)
{
    return DecodeFile(utf8Path, flag);
}

ImageDecoder& ActiveDecoder()
{
    static InProcessDecoder inProcess;
    return g_active ? *g_active : inProcess;
}

void SetActiveDecoder(ImageDecoder* decoder) { g_active = decoder; }

}  // namespace document
