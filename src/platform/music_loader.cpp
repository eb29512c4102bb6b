// PlayModule and StopModule as the program calls them: the player itself is
// in dipbench-music.so (module_player.cpp), which links SDL2 and libxmp and
// is loaded on the first play, so that a start of the program does not load
// them (most runs never open the About dialog).
#include "platform/executable_folder.h"
#include "platform/module_player.h"

#include <dlfcn.h>

#include <string>

namespace platform {

namespace {

using PlayFunction = void* (*)(const void*, std::uint32_t, std::uint32_t);
using StopFunction = void (*)();

struct MusicModule {
    PlayFunction play = nullptr;
    StopFunction stop = nullptr;
};

// Whether PlayModule has been called: nothing can play before.
bool g_asked = false;

// The module beside the running program (the installed layout), else the
// one of this build tree. Loaded once and kept: its playback thread and
// SDL's state live as long as the program. Without a module there is no
// music, as without an audio device.
const MusicModule& TheModule()
{
    static const MusicModule module = [] {
        const std::string candidates[] = {
            ExecutableFolder() + "/" DIPBENCH_MUSIC_MODULE_NAME,
            DIPBENCH_MUSIC_MODULE_BUILD_PATH,
        };
        for (const std::string& path : candidates) {
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) continue;
            MusicModule found;
            found.play = reinterpret_cast<PlayFunction>(dlsym(library, "DipbenchPlayModule"));
            found.stop = reinterpret_cast<StopFunction>(dlsym(library, "DipbenchStopModule"));
            if (found.play && found.stop) return found;
            dlclose(library);
        }
        return MusicModule{};
    }();
    return module;
}

}  // namespace

void* PlayModule(const void* source, std::uint32_t parameter, std::uint32_t flags)
{
    g_asked = true;
    const MusicModule& module = TheModule();
    return module.play ? module.play(source, parameter, flags) : nullptr;
}

void StopModule()
{
    if (!g_asked) return;
    if (const MusicModule& module = TheModule(); module.stop) module.stop();
}

}  // namespace platform
