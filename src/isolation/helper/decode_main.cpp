// The decode helper: identifies and decodes one untrusted image inside a
// sandbox, so that a decoder crashing, hanging or being exploited on a
// hostile file cannot take the program or the user's data with it.
#include "isolation/decode_protocol.h"
#include "isolation/helper/decode_sandbox.h"
#include "isolation/helper/fallback_step.h"
#include "isolation/bitmap_wire.h"
#include "document/freeimage_library.h"
#include "document/image_decoder.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kUsage = 2;
constexpr int kSetupFailed = 3;
constexpr int kWriteFailed = 4;

// Leaves without running exit handlers or freeing the image: the process is
// gone a moment later anyway, and large bitmaps take time to unmap twice.
[[noreturn]] void Finish(int code)
{
    std::fflush(nullptr);
    _exit(code);
}

[[noreturn]] void Refuse(document::LoadStatus status)
{
    Finish(isolation::kExitStatusBase + int(status));
}

// The program's bound on pixels, given on the command line.
std::uint64_t g_pixelBound = 0;

std::uint64_t PixelBytesWithThumbnail(FIBITMAP* dib)
{
    std::uint64_t bytes = isolation::PixelBytes(isolation::ShapeOf(dib));
    if (FIBITMAP* thumbnail = FreeImage_GetThumbnail(dib))
        bytes += isolation::PixelBytes(isolation::ShapeOf(thumbnail));
    return bytes;
}

// The header, loaded alone where the format allows, shows an image too large
// for the program before the decoder spends time and memory on its pixels.
void RefuseOversizedHeader(FIBITMAP* header)
{
    if (isolation::PixelBytes(isolation::ShapeOf(header)) > g_pixelBound)
        Refuse(document::LoadStatus::kTooLarge);
}

[[noreturn]] void Deliver(document::DecodeResult result)
{
    if (result.status == document::LoadStatus::kLoaded) {
        // The program would refuse it; say why instead of sending it.
        if (PixelBytesWithThumbnail(result.bitmap.get()) > g_pixelBound)
            Refuse(document::LoadStatus::kTooLarge);
        if (!isolation::WriteBitmap(STDOUT_FILENO, result.bitmap.get())) Finish(kWriteFailed);
    }
    Refuse(result.status);
}

}  // namespace

int main(int argc, char** argv)
{
    // Nobody waits for a result once the program is gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) Finish(kSetupFailed);
    if (argc < 5) Finish(kUsage);
    const bool fileMode = std::strcmp(argv[1], isolation::kFileMode) == 0;
    if (!fileMode && std::strcmp(argv[1], isolation::kMemoryMode) != 0) Finish(kUsage);
    if (fileMode && argc < 6) Finish(kUsage);
    const int flag = std::atoi(argv[2]);
    g_pixelBound = std::strtoull(argv[3], nullptr, 10);
    isolation::SandboxLimits limits;
    limits.addressSpaceBytes = isolation::HelperAddressSpace(g_pixelBound);
    limits.outputBytes = isolation::HelperOutputLimit(g_pixelBound);
    limits.cpuSeconds = unsigned(std::strtoul(argv[4], nullptr, 10));

    // Everything that may open files or start threads happens before the
    // sandbox: the library's plug-in registry, the input's stream and any
    // fallback reader.
    document::EnsureFreeImage();
    FreeImage_GetFIFCount();
    std::FILE* file = nullptr;
    const std::byte* memory = nullptr;
    std::size_t size = 0;
    if (fileMode) {
        file = fdopen(STDIN_FILENO, "rb");
        if (!file) Finish(kSetupFailed);
    } else {
        struct stat info {};
        if (fstat(STDIN_FILENO, &info) != 0) Finish(kSetupFailed);
        size = std::size_t(info.st_size);
        if (size > 0) {
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
            if (mapped == MAP_FAILED) Finish(kSetupFailed);
            memory = static_cast<const std::byte*>(mapped);
        }
    }

    // The other libraries, for inputs whose first bytes say FreeImage may
    // not read them. Without its module an input still gets FreeImage.
    isolation::FallbackStep fallback;
    fallback.Prepare(STDIN_FILENO, isolation::ExecutableFolder(), limits.addressSpaceBytes);

    if (!isolation::EnterDecodeSandbox(limits)) Finish(kSetupFailed);

    document::DecodeResult result =
        fileMode ? document::DecodeOpenFile(file, argv[5], flag, RefuseOversizedHeader)
                 : document::DecodeBuffer(memory, size, flag, RefuseOversizedHeader);
    // Deliver() holds the fallback readers' results to the same bound.
    Deliver(fallback.After(std::move(result), STDIN_FILENO));
}
