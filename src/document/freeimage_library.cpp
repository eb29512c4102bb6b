#include "document/freeimage_library.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace document {
namespace {

thread_local std::string t_lastMessage;

void onLibraryMessage(FREE_IMAGE_FORMAT fif, const char* message)
{
    t_lastMessage = message ? message : "";
    if (std::getenv("DIPBENCH_DEBUG_FREEIMAGE")) {
        const char* format = fif == FIF_UNKNOWN ? "" : FreeImage_GetFormatFromFIF(fif);
        std::fprintf(stderr, "FreeImage %s: %s\n", format ? format : "", t_lastMessage.c_str());
    }
}

}  // namespace

void EnsureFreeImage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The shared library initialises itself when it is loaded; this only
        // routes its messages.
        FreeImage_SetOutputMessage(onLibraryMessage);
    });
}

std::string LastFreeImageMessage() { return t_lastMessage; }
void ClearFreeImageMessage() { t_lastMessage.clear(); }

}  // namespace document
