// `dipbench` as users start it. glibc reads its tunables only when a process
// starts, so malloc's huge pages for the program's bitmaps have to be in the
// environment before the program is: this launcher puts them there and
// then becomes the program (exec: same process, arguments and environment
// otherwise), which lives beside its decoder in the private program folder.
// It links nothing but the C and C++ run-time, so the program's Qt and image
// libraries are loaded once; the program restarting itself for the same
// setting loaded them all twice.
#include "platform/executable_folder.h"
#include "platform/huge_pages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int, char** argv)
{
    platform::SetHugePagesForNextStart();
    // Found from where this launcher really is: a link to it, as on a
    // PATH, does not count.
    const std::string folder = platform::ExecutableFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "dipbench: cannot find where this launcher is (/proc/self/exe)\n");
        return 127;
    }
    const std::string program = folder + "/" DIPBENCH_PROGRAM_FROM_LAUNCHER;
    execv(program.c_str(), argv);
    std::fprintf(stderr, "dipbench: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
