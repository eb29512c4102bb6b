/*
 * Gives the helper a second reader for inputs FreeImage returns no bitmap for. Prepare must run
 * before the sandbox, whose filter allows no opening of files: it sniffs the input, loads the
 * matching module and keeps its read function. After, inside the sandbox, maps the whole input
 * read-only and calls that function only when FreeImage failed.
 */
#include "isolation/helper/fallback_step.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace isolation {

FallbackFormat SniffInput(int fd)
{
    std::array<std::byte, kSniffBytes> head{};
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    // An empty or unreadable input sniffs as kNone, so no module is loaded for it.
    if (got <= 0) return FallbackFormat::kNone;
    return SniffFallbackFormat(std::span(head.data(), std::size_t(got)));
}

bool FallbackStep::Prepare(int fd, const std::string& moduleFolder, std::uint64_t memoryBytes)
{
    const FallbackFormat format = SniffInput(fd);
    const char* module = FallbackModuleName(format);
    // No fallback format counts as success with no reader, so After passes FreeImage's result
    // through.
    if (!module) return true;
    // Loaded for good: the process ends after this one decode.
    void* library = dlopen((moduleFolder + "/" + module).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    const auto prepare =
        reinterpret_cast<DipbenchPrepareReaderFunction>(dlsym(library, "DipbenchPrepareReader"));
    const auto read = reinterpret_cast<DipbenchReadImageFunction>(dlsym(library, "DipbenchReadImage"));
    // A module lacking either entry point, or whose set-up fails for this memory budget, leaves
    // read_ null, so After changes nothing.
    if (!prepare || !read || !prepare(memoryBytes)) return false;
    format_ = format;
    read_ = read;
    return true;
}

document::DecodeResult FallbackStep::After(document::DecodeResult freeImage, int fd) const
{
    if (freeImage.bitmap || !read_) return freeImage;
    document::DecodeResult result;
    result.status = document::LoadStatus::kDamaged;
    // The whole input, mapped read-only from the descriptor FreeImage read.
    struct stat info {};
    // An empty file has nothing to map and stays Damaged.
    if (fstat(fd, &info) != 0 || info.st_size <= 0) return result;
    const std::size_t size = std::size_t(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return result;
    result.bitmap.reset(read_(static_cast<const unsigned char*>(mapped), size));
    if (result.bitmap) result.status = document::LoadStatus::kLoaded;
    return result;
}

std::string ExecutableFolder()
{
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    // Without a readable link the current folder is used; with one, everything before the last
    // slash, so /opt/app/helper gives /opt/app.
    if (length <= 0) return ".";
    std::string folder(path.data(), std::size_t(length));
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

}  // namespace isolation
