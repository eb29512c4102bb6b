#include "support/process_memory.h"

#include <cstring>
#include <fstream>
#include <string>

namespace test_support {

long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

}  // namespace test_support
