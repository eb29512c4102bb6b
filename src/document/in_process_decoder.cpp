#include "document/in_process_decoder.h"

#include "document/freeimage_library.h"

#include <cstdio>

namespace document {
namespace {

// The library's default stream procedures, over a FILE* we opened ourselves.
unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return unsigned(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}

unsigned DLL_CALLCONV WriteProc(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}

long DLL_CALLCONV TellProc(fi_handle handle)
{
    return std::ftell(static_cast<std::FILE*>(handle));
}

// Shows the observer the header of the image `load` gives with the flag it
// is passed. A header that fails to load is no verdict on the file: the full
// decode decides.
void ObserveHeader(FREE_IMAGE_FORMAT fif, int flag, const HeaderObserver& onHeader,
                   const std::function<FIBITMAP*(int)>& load)
{
    if (!onHeader || (flag & FIF_LOAD_NOPIXELS) || !FreeImage_FIFSupportsNoPixels(fif)) return;
    if (pixels::BitmapPtr header{load(flag | FIF_LOAD_NOPIXELS)}) onHeader(header.get());
}

}  // namespace

DecodeResult DecodeOpenFile(std::FILE* file, const std::string& utf8Path, int flag,
                            const HeaderObserver& onHeader)
{
    EnsureFreeImage();
    DecodeResult result;
    // FreeImage_GetFileType and FreeImage_Load are fopen plus these handle
    // calls; decoding from a file opened beforehand lets the helper process
    // give up the right to open files before the decoder runs.
    FreeImageIO io = FileStreamIo();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(&io, file, 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(utf8Path.c_str());
    if (fif == FIF_UNKNOWN) {
        result.status = LoadStatus::kNotIdentified;
        return result;
    }
    if (!FreeImage_FIFSupportsReading(fif)) {
        result.status = LoadStatus::kNotReadable;
        return result;
    }
    const auto load = [&](int loadFlag) {
        std::rewind(file);
        return FreeImage_LoadFromHandle(fif, &io, file, loadFlag);
    };
    ObserveHeader(fif, flag, onHeader, load);
    result.bitmap.reset(load(flag));
    result.status = result.bitmap ? LoadStatus::kLoaded : LoadStatus::kDamaged;
    return result;
}

FreeImageIO FileStreamIo()
{
    return {ReadProc, WriteProc, SeekProc, TellProc};
}

DecodeResult DecodeFile(const std::string& utf8Path, int flag)
{
    std::FILE* file = OpenForDecoding(utf8Path);
    if (!file) {
        DecodeResult result;
        result.status = LoadStatus::kUnreadable;
        return result;
    }
    DecodeResult result = DecodeOpenFile(file, utf8Path, flag);
    std::fclose(file);
    return result;
}

DecodeResult DecodeBuffer(const std::byte* data, std::size_t size, int flag,
                          const HeaderObserver& onHeader)
{
    EnsureFreeImage();
    DecodeResult result;
    if (!data || size == 0 || size > 0xFFFFFFFFu) {
        result.status = LoadStatus::kNotIdentified;
        return result;
    }
    // The library's memory stream only reads from the buffer it is given.
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(data)),
                                            static_cast<DWORD>(size));
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (fif == FIF_UNKNOWN) {
        result.status = LoadStatus::kNotIdentified;
    } else if (!FreeImage_FIFSupportsReading(fif)) {
        result.status = LoadStatus::kNotReadable;
    } else {
        const auto load = [&](int loadFlag) {
            FreeImage_SeekMemory(memory, 0, SEEK_SET);
            return FreeImage_LoadFromMemory(fif, memory, loadFlag);
        };
        ObserveHeader(fif, flag, onHeader, load);
        result.bitmap.reset(load(flag));
        result.status = result.bitmap ? LoadStatus::kLoaded : LoadStatus::kDamaged;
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

}  // namespace document
