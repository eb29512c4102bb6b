#pragma once

struct heif_decoder_plugin;

namespace isolation {

// libheif's AV1 decoding through dav1d with one thread: the calling one. The
// plug-ins libheif brings start a thread per processor (dav1d) or may be
// passed over for one that does, which the sandbox forbids; registered
// above them, this one decodes every AV1 image, whatever the file's brands
// claim.
const heif_decoder_plugin& SingleThreadAv1Plugin();

}  // namespace isolation
