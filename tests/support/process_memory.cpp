/*
 * Reads one field of a process's /proc status file by prefix match; StatusKiB uses it on this
 * process to turn memory lines into numbers.
 */
#include "support/process_memory.h"

#include <cstring>
#include <fstream>

namespace test_support {

std::string StatusField(const std::string& process, const char* field)
{
    std::ifstream in("/proc/" + process + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) != 0) continue;
        const std::size_t value = line.find_first_not_of(" \t", std::strlen(field));
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

long StatusKiB(const char* field)
{
    const std::string value = StatusField("self", field);
    // stol reads the leading digits and stops at the space, so "VmRSS:  1234 kB" becomes "1234 kB"
    // and then 1234.
    return value.empty() ? -1 : std::stol(value);
}

}  // namespace test_support
