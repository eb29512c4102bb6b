#include "document/freeimage_library.h"

#include <FreeImage.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace document {
namespace {

thread_local std::string t_lastMessage;

void OnLibraryMessage(FREE_IMAGE_FORMAT fif, const char* message)
{
    t_lastMessage = message ? message : "";
    if (std::getenv("DIPBENCH_DEBUG_FREEIMAGE")) {
        const char* format = fif == FIF_UNKNOWN ? "" : FreeImage_GetFormatFromFIF(fif);
        std::fprintf(stderr, "FreeImage %s: %s\n", format ? format : "", t_lastMessage.c_str());
    }
}

// libtiff, which the library's TIFF codec uses, prints its own warnings and
// errors (dozens of lines for an ordinary file) straight to stderr. Its
// handlers are set through the copy the library already loaded, looked up at
// run time so that no TIFF headers are needed to build.
using TiffHandler = void (*)(const char* module, const char* format, va_list arguments);
using SetTiffHandler = TiffHandler (*)(TiffHandler);

void OnTiffMessage(const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    OnLibraryMessage(FIF_TIFF, (std::string(module ? module : "libtiff") + ": " + text).c_str());
}

void RouteTiffMessages()
{
    for (const char* name : {"TIFFSetErrorHandler", "TIFFSetWarningHandler"}) {
        if (auto set = reinterpret_cast<SetTiffHandler>(dlsym(RTLD_DEFAULT, name))) set(OnTiffMessage);
    }
}

}  // namespace

void EnsureFreeImage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The shared library initialises itself when it is loaded; this only
        // routes its messages.
        FreeImage_SetOutputMessage(OnLibraryMessage);
        RouteTiffMessages();
    });
}

std::string LastFreeImageMessage()
{
    return t_lastMessage;
}
void ClearFreeImageMessage()
{
    t_lastMessage.clear();
}

}  // namespace document
