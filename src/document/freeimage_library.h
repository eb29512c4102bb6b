#pragma once

#include <string>

namespace document {

// Makes sure the image library is initialised and its diagnostics go through
// one handler (kept quiet unless DIPBENCH_DEBUG_FREEIMAGE is set) instead of
// being printed by each codec. Cheap to call repeatedly.
void EnsureFreeImage();

// The last diagnostic the library reported on this thread, for tests and
// debugging; empty when none.
std::string LastFreeImageMessage();
void ClearFreeImageMessage();

}  // namespace document
