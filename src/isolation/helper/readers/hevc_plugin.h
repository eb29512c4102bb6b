#pragma once

struct heif_decoder_plugin;

namespace isolation {

// libheif's HEVC decoding through libde265 on the calling thread. The
// plug-in libheif brings starts a worker thread for every image, which the
// sandbox forbids (and libde265 keeps queueing work for a worker it failed to
// start, so it would hang rather than fail); this one never starts any.
const heif_decoder_plugin& SingleThreadHevcPlugin();

// The name to ask for in heif_decoding_options::decoder_id.
inline constexpr char kSingleThreadHevcId[] = "dipbench-de265";

}  // namespace isolation
