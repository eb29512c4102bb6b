#pragma once

#include <optional>
#include <string>

namespace platform {

// The GLIBC_TUNABLES value that turns on malloc's transparent huge pages
// in addition to what `current` (null when unset) already says, or nullopt
// when `current` already chooses for huge pages either way: a choice the
// user made is kept.
std::optional<std::string> TunablesWithHugePages(const char* current);

// The huge-page entry ("glibc.malloc.hugetlb=…") of the GLIBC_TUNABLES value
// `current` (null when unset), or nullopt when it has none: what a helper
// process is given so that it follows this program's choice.
std::optional<std::string> HugePagesSetting(const char* current);

// Puts TunablesWithHugePages into this process's environment, so that a
// program started from it next (exec) has huge pages for malloc. Returns
// whether the environment was changed: false when it already decides.
bool SetHugePagesForNextStart();

// Starts the program again in place (same process, arguments and
// environment) with huge pages for malloc, which glibc reads only at start:
// on virtual machines the first touch of each ordinary 4 KiB page of a new
// bitmap costs microseconds, more than most commands spend on the pixels.
// Returns without doing anything when the environment already decides, in
// builds whose allocator is not glibc's (the sanitizers'), or when the
// program cannot be started again. The launcher (`dipbench`) sets the
// tunable before it starts the program, so this restart, which loads all
// of the program's libraries a second time, only happens when the program
// is started directly.
void RestartWithHugePages(char** argv);

}  // namespace platform
