#include "document/image_decoder.h"

#include <cstdio>
#include <filesystem>

namespace document {
namespace {

ImageDecoder* g_active = nullptr;

// Stands in until the program installs its decoder.
class NoDecoder final : public ImageDecoder {
public:
    DecodeResult Decode(const std::string&, int) override { return Missing(); }
    DecodeResult DecodeMemory(const std::byte*, std::size_t, int) override { return Missing(); }

private:
    static DecodeResult Missing()
    {
        DecodeResult result;
        result.status = LoadStatus::kNoDecoder;
        return result;
    }
};

}  // namespace

std::FILE* OpenForDecoding(const std::string& utf8Path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(utf8Path), error)) return nullptr;
    // On Linux the library's wide-character entry points do nothing useful;
    // the UTF-8 bytes go straight to the file system.
    return std::fopen(utf8Path.c_str(), "rbe");  // e: not inherited by other programs
}

ImageDecoder& ActiveDecoder()
{
    static NoDecoder none;
    return g_active ? *g_active : none;
}

void SetActiveDecoder(ImageDecoder* decoder)
{
    g_active = decoder;
}

}  // namespace document
