#pragma once

// What the single-threaded decoder plug-ins answer libheif with; shared by
// the HEVC and AV1 plug-ins so both report alike.
#include <libheif/heif.h>

namespace isolation::heif_plugin {

inline heif_error Ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

inline heif_error Failure(const char* message)
{
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

// For the plug-in entry points that have nothing to set up or tear down.
inline void NoAction() {}

}  // namespace isolation::heif_plugin
