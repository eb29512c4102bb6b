// The entry points of dipbench-music.so, which the program's side
// (music_loader.cpp) looks up by name once it has loaded the module; all
// else in the module is hidden, so its player never mixes with the
// program's functions of the same names.
#include "platform/module_player.h"

extern "C" {

__attribute__((visibility("default"))) void* DipbenchPlayModule(const void* source,
                                                                std::uint32_t parameter,
                                                                std::uint32_t flags)
{
    return platform::PlayModule(source, parameter, flags);
}

__attribute__((visibility("default"))) void DipbenchStopModule()
{
    platform::StopModule();
}
}
