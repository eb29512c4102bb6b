#pragma once

namespace shell {

// The program's own process calls the image library for pixels only (its
// readers and writers run in the helper), yet linking it loads and binds
// the library and its seventeen codec libraries before main(): some 9 ms, a
// tenth of the time to the first frame. So the program is linked against a
// trampoline for each function it calls (freeimage_functions.inc) instead,
// and the library is loaded at the first call, from whichever thread makes
// it; calls made meanwhile from other threads wait for it. Linking against
// the library directly, as the tests do, works as before.
//
// Loads the library now, on this thread, unless it is loaded already. Ends
// the program with a message when it cannot be loaded, as the system's
// loader did when it was linked.
void LoadFreeImage();

}  // namespace shell
