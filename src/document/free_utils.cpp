/*
 * Builds the file dialogs' filter texts from the library's format registry. ExtensionMask turns
 * one comma list into a semicolon mask, and CombinedMask and OpenFilter join these for the open
 * dialog. SaveFilter collects the writable formats and SaveFilterFrom gives one entry per
 * extension. Each registry query is preceded by ensuring the library is initialised.
 */
#include "document/free_utils.h"

#include "document/freeimage_library.h"

namespace free_utils {
namespace {

std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    // Any byte up to 32 counts as blank, so spaces, tabs and line breaks are trimmed; the unsigned
    // char keeps bytes above 127.
    const auto keep = [](unsigned char c) { return c > 32; };
    std::size_t begin = 0;
    while (begin < s.size() && !keep(s[begin])) ++begin;
    std::size_t end = s.size();
    while (end > begin && !keep(s[end - 1])) --end;
    // A null or all-blank text gives an empty string.
    return s.substr(begin, end - begin);
}

}  // namespace

std::string ExtensionMask(int fif)
{
    document::EnsureFreeImage();
    std::string mask = "*.";
    const char* list = FreeImage_GetFIFExtensionList(static_cast<FREE_IMAGE_FORMAT>(fif));
    // A null list skips the loop, leaving the mask as "*.".
    for (const char* c = list; c && *c; ++c) {
        if (*c == ',')
            mask += ";*.";
        else
            mask += *c;
    }
    return mask;
}

std::string CombinedMask()
{
    std::string mask = ExtensionMask(FIF_UNKNOWN);
    for (int fif = FIF_UNKNOWN; fif <= kLastListedFormat; ++fif) mask += ";" + ExtensionMask(fif);
    return mask;
}

std::string FilterEntry(int fif)
{
    if (fif == FIF_UNKNOWN) return {};
    const std::string mask = ExtensionMask(fif);
    // A null description is treated by Trimmed as empty, so the entry starts with "(".
    return Trimmed(FreeImage_GetFIFDescription(static_cast<FREE_IMAGE_FORMAT>(fif))) + "(" + mask +
           ")|" + mask;
}

std::string OpenFilter()
{
    std::string filter = "All supported formats|" + CombinedMask() + ";" + FallbackMask;
    // Starting at FIF_BMP leaves FIF_UNKNOWN without its own entry.
    for (int fif = FIF_BMP; fif <= kLastListedFormat; ++fif) filter += "|" + FilterEntry(fif);
    return filter;
}

std::string SaveFilterFrom(const std::vector<FormatNames>& formats)
{
    std::string filter;
    for (const auto& [description, extensions] : formats) {
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = extensions.find(',', start);
            // On the last extension comma is npos, so the length is huge and substr takes the rest
            // of the list.
            const std::string extension = extensions.substr(start, comma - start);
            std::string upper = extension;
            // Only ASCII letters are raised; the registry's names are ASCII.
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            // Example: "JPEG" with "jpg,jpe" gives "JPEG (JPG)|*.jpg|JPEG (JPE)|*.jpe|".
            filter += description + " (" + upper + ")|*." + extension + "|";
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return filter;
}

std::string SaveFilter()
{
    document::EnsureFreeImage();
    std::vector<FormatNames> writable;
    for (int fif = FIF_UNKNOWN; fif <= kLastListedFormat; ++fif) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(fif);
        if (!FreeImage_FIFSupportsWriting(format)) continue;
        const char* description = FreeImage_GetFIFDescription(format);
        const char* extensions = FreeImage_GetFIFExtensionList(format);
        // Null registry strings become empty ones so SaveFilterFrom never sees a null.
        writable.emplace_back(description ? description : "", extensions ? extensions : "");
    }
    return SaveFilterFrom(writable);
}

}  // namespace free_utils
