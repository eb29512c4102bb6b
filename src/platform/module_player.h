#pragma once

#include <cstdint>

namespace platform {

// In the program these load the player, a module of its own linking SDL2 and
// libxmp (dipbench-music.so, beside the program), on the first PlayModule;
// StopModule before that does nothing.

// The source is a block of memory and the parameter its size in bytes.
inline constexpr std::uint32_t kXmMemory = 1;

// Plays a tracker module (XM and the other formats libxmp reads) in the
// background until StopModule, looping forever at the module's restart
// position. Whatever was playing is stopped first, so at most one playback
// ever runs, and each start begins at the module's first order.
//
// Only memory blocks are played: flags must be exactly kXmMemory, and no byte
// at or beyond source + parameter is read. A null source only stops.
// Returns at once with an opaque handle of the open output device, or null
// when playback cannot start (no audio device, unreadable module, other flags)
// after releasing whatever it had obtained. Call from one thread only.
void* PlayModule(const void* source, std::uint32_t parameter, std::uint32_t flags);

// Stops playback and returns only after the playback thread has ended and the
// audio device is closed and everything is released. Does nothing when nothing
// plays.
void StopModule();

}  // namespace platform
