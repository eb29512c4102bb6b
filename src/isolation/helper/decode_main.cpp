// The decode helper: identifies and decodes one untrusted image inside a
// sandbox, so that a decoder crashing, hanging or being exploited on a
// hostile file cannot take the program or the user's data with it. It also
// writes images, so that a writer failing on a full disk or an image it
// mishandles cannot take the program and the user's unsaved image with it.
#include "isolation/decode_protocol.h"
#include "isolation/decode_request.h"
#include "isolation/helper_pixels.h"
#include "isolation/helper_report.h"
#include "isolation/helper/decode_sandbox.h"
#include "isolation/helper/encode_step.h"
#include "isolation/helper/fallback_step.h"
#include "isolation/helper/jpeg_by_rows.h"
#include "isolation/helper/webp_workers.h"
#include "isolation/bitmap_wire.h"
#include "isolation/pixel_pipe.h"
#include "document/freeimage_library.h"
#include "document/in_process_decoder.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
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
// Where the program hears how the work goes (decode_protocol.h); -1 when
// there is no report socket.
int g_reports = -1;
// The wait form's pixel pipe (pixel_pipe.h); -1 when it has none.
int g_pixelPipe = -1;

std::uint64_t PixelBytesWithThumbnail(FIBITMAP* dib)
{
    std::uint64_t bytes = isolation::PixelBytes(isolation::ShapeOf(dib));
    if (FIBITMAP* thumbnail = FreeImage_GetThumbnail(dib))
        bytes += isolation::PixelBytes(isolation::ShapeOf(thumbnail));
    return bytes;
}

// The header, loaded alone where the format allows, shows an image too large
// for the program before the decoder spends time and memory on its pixels.
// An image within it is announced, so that the program gives a large one
// the time it needs.
void RefuseOversizedHeader(FIBITMAP* header)
{
    const std::uint64_t bytes = isolation::PixelBytes(isolation::ShapeOf(header));
    if (bytes > g_pixelBound) Refuse(document::LoadStatus::kTooLarge);
    isolation::SendReport(g_reports, {isolation::HelperReport::kHeader, bytes});
}

// The report socket of the file and memory forms, when the program gave one.
int ReportSocket()
{
    struct stat info {};
    return fstat(isolation::kReportDescriptor, &info) == 0 && S_ISSOCK(info.st_mode)
               ? isolation::kReportDescriptor
               : -1;
}

// The wait form's pixel pipe on descriptor 3, when the program gave one.
int PixelPipe()
{
    struct stat info {};
    return fstat(isolation::kPixelPipeDescriptor, &info) == 0 && S_ISFIFO(info.st_mode)
               ? isolation::kPixelPipeDescriptor
               : -1;
}

// Delivers `header`'s image with its `pixels` kept in this process's
// memory for the program to read (helper_pixels.h), and ends once the
// program has them: it closes the report socket then. A program that
// cannot read them asks for them in the result file instead.
[[noreturn]] void DeliverKept(FIBITMAP* header, const std::byte* pixels, int outputFd)
{
    std::uint64_t length = 0;
    if (!isolation::WriteBitmap(outputFd, header, true, &length)) Finish(kWriteFailed);
    const auto address = std::uint64_t(reinterpret_cast<std::uintptr_t>(pixels));
    isolation::SendReport(g_reports, {isolation::HelperReport::kPixelsAt, address});
    isolation::SendReport(g_reports, {isolation::HelperReport::kDelivered, length});
    char word = 0;
    ssize_t got = 0;
    do {
        got = ::read(g_reports, &word, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1 && word == isolation::kPixelsIntoFile) {
        if (lseek(outputFd, 0, SEEK_SET) != 0 ||
            !isolation::WriteBitmapWithPixels(outputFd, header, pixels, &length))
            Finish(kWriteFailed);
        isolation::SendReport(g_reports, {isolation::HelperReport::kDelivered, length});
    }
    Refuse(document::LoadStatus::kLoaded);
}

// Writes the decoded image's record and ends. Given `rows`, the image came
// from the row decoder: its pixels went down the pixel pipe or are held
// here.
[[noreturn]] void Deliver(document::DecodeResult result, int outputFd,
                          const isolation::JpegRowsDecoded* rows = nullptr)
{
    if (result.status == document::LoadStatus::kLoaded) {
        // The program would refuse it; say why instead of sending it.
        if (PixelBytesWithThumbnail(result.bitmap.get()) > g_pixelBound)
            Refuse(document::LoadStatus::kTooLarge);
        FIBITMAP* const dib = result.bitmap.get();
        if (rows && rows->pixels && g_reports >= 0 &&
            isolation::PixelsMayWaitInHelper(isolation::PixelBytes(isolation::ShapeOf(dib))))
            DeliverKept(dib, rows->pixels.get(), outputFd);
        // A program that hears the delivery is told the result's length, and
        // the room made ahead in its file stays, to be freed as this process
        // ends instead of before the delivery.
        std::uint64_t length = 0;
        std::uint64_t* const keptLength = g_reports >= 0 ? &length : nullptr;
        bool written = false;
        if (!rows)
            written = isolation::WriteBitmap(outputFd, dib, false, keptLength);
        else if (rows->pixels)
            written = isolation::WriteBitmapWithPixels(outputFd, dib, rows->pixels.get(), keptLength);
        else
            written = isolation::WriteBitmap(outputFd, dib, true, keptLength);
        if (!written) Finish(kWriteFailed);
        // The program may take the image now instead of waiting for this
        // process to be torn down, which takes a millisecond or more.
        isolation::SendReport(g_reports, {isolation::HelperReport::kDelivered, length});
    }
    Refuse(result.status);
}

// The input on `fd` as the decoders take it: a stream for a file, the
// mapped bytes for the memory form.
struct Input {
    std::FILE* file = nullptr;
    const std::byte* memory = nullptr;
    std::size_t size = 0;
};

bool OpenInput(int fd, bool fileMode, Input& input)
{
    if (fileMode) {
        input.file = fdopen(fd, "rb");
        // A buffer of its own: the decoders read a few kilobytes at a time,
        // each read a system call through the sandbox's filter, and the
        // stream would otherwise size its buffer with fstat(), which the
        // sandbox only emulates, through a signal. It comes from the heap,
        // whose pages were touched ahead (MakeRoomAhead): the first touch
        // of fresh pages would cost more than the reads it saves.
        constexpr std::size_t kBufferBytes = std::size_t(256) << 10;
        if (char* buffer = static_cast<char*>(std::malloc(kBufferBytes)); buffer && input.file)
            std::setvbuf(input.file, buffer, _IOFBF, kBufferBytes);
        return input.file != nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    input.size = std::size_t(info.st_size);
    if (input.size == 0) return true;
    void* mapped = mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return false;
    input.memory = static_cast<const std::byte*>(mapped);
    return true;
}

// Decodes the input on `inputFd` into `outputFd` and ends the process.
[[noreturn]] void Decode(const Input& input, int inputFd, const char* name, int flag,
                         const isolation::FallbackStep& fallback, int outputFd)
{
    if (input.file) {
        isolation::JpegRowsDecoded rows;
        switch (
            isolation::DecodeJpegByRows(input.file, flag, g_pixelPipe, RefuseOversizedHeader, rows)) {
        case isolation::JpegByRows::kNotTaken: break;
        case isolation::JpegByRows::kFailed: Refuse(document::LoadStatus::kDamaged);
        case isolation::JpegByRows::kPiped:
        case isolation::JpegByRows::kHeld: {
            document::DecodeResult result;
            result.status = document::LoadStatus::kLoaded;
            result.bitmap = std::move(rows.header);
            Deliver(std::move(result), outputFd, &rows);
        }
        }
    }
    document::DecodeResult result =
        input.file ? document::DecodeOpenFile(input.file, name, flag, RefuseOversizedHeader)
                   : document::DecodeBuffer(input.memory, input.size, flag, RefuseOversizedHeader);
    // Deliver() holds the fallback readers' results to the same bound.
    Deliver(fallback.After(std::move(result), inputFd), outputFd);
}

// A fresh process pays a page fault for each 4 KiB page it first touches,
// about as much as decoding the pixels on it: decoding a small picture took
// half again as long as in a process that had decoded before. A waiting
// helper touches this much ahead, its heap for the bitmap and the output
// file for the result, so that a picture of up to two megapixels finds both
// ready; larger ones pay for their pages as before. More would be memory a
// helper holds all the time it waits.
constexpr std::size_t kReadyBytes = std::size_t(8) << 20;

void MakeRoomAhead(int outputFd)
{
    // Allocations of up to twice the room come from the heap, and free()
    // keeps the room there instead of handing it back to the system, from
    // which the decoder would have to fault it in again.
    mallopt(M_MMAP_THRESHOLD, int(kReadyBytes * 2));
    mallopt(M_TRIM_THRESHOLD, int(kReadyBytes * 4));
    void* heap = std::malloc(kReadyBytes);
    if (!heap) return;
    std::memset(heap, 0, kReadyBytes);
    // Pages of a memory file are ready for a fast write only once written:
    // reserving them (fallocate) left the first write into them several
    // times slower than the next. The stream is cut to its length at the end
    // unless the program hears it (Deliver).
    for (std::size_t done = 0; done < kReadyBytes;) {
        const ssize_t n =
            pwrite(outputFd, static_cast<char*>(heap) + done, kReadyBytes - done, off_t(done));
        if (n <= 0) break;
        done += std::size_t(n);
    }
    std::free(heap);
}

// The first decode in a process also pays for the decoder's code and tables
// coming in; one of a tiny picture ahead of time takes that on for the two
// formats students open most.
void WarmUpDecoders()
{
    pixels::BitmapPtr tiny(FreeImage_Allocate(16, 16, 24));
    if (!tiny) return;
    for (const FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_JPEG}) {
        FIMEMORY* memory = FreeImage_OpenMemory();
        if (FreeImage_SaveToMemory(format, tiny.get(), memory, 0)) {
            FreeImage_SeekMemory(memory, 0, SEEK_SET);
            pixels::BitmapPtr(FreeImage_LoadFromMemory(format, memory, 0));
        }
        FreeImage_CloseMemory(memory);
    }
}

// The wait form: everything is set up and the sandbox in force before the
// request comes, so an open pays only for the decoding.
[[noreturn]] void WaitAndDecode(const isolation::SandboxLimits& limits)
{
    MakeRoomAhead(STDOUT_FILENO);
    WarmUpDecoders();
    if (!isolation::EnterDecodeSandbox(limits, isolation::InputArrival::kByMessage))
        Finish(kSetupFailed);
    isolation::DecodeRequest request;
    int inputFd = -1;
    if (!isolation::ReceiveDecodeRequest(STDIN_FILENO, request, inputFd)) Finish(kUsage);
    // Before anything is read from the input: a helper that does not get
    // this far is replaced and its request given to a fresh one.
    if (!isolation::SendReport(STDIN_FILENO, {isolation::HelperReport::kReceived, 0})) Finish(kUsage);
    // The other readers are libraries to load, which the sandbox forbids.
    if (isolation::SniffInput(inputFd) != isolation::FallbackFormat::kNone)
        Finish(isolation::kExitStartFresh);
    Input input;
    if (!OpenInput(inputFd, request.fileMode, input)) Finish(kSetupFailed);
    Decode(input, inputFd, request.name.c_str(), request.flag, isolation::FallbackStep(), STDOUT_FILENO);
}

// Memory for the pixels of a bitmap to write, faulted in while the program
// is still sending the bitmap (huge pages where the system gives them):
// the copy into it is then all the pixels cost here. Empty when it cannot
// be had; the pixels then go where the library allocates them.
std::span<std::byte> PixelRoom(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) return {};
    void* room =
        mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return {};
    madvise(room, std::size_t(bytes), MADV_HUGEPAGE);
    if (madvise(room, std::size_t(bytes), MADV_POPULATE_WRITE) != 0)
        std::memset(room, 0, std::size_t(bytes));
    return {static_cast<std::byte*>(room), std::size_t(bytes)};
}

// The encode form: the bitmap comes in a memory file and its pixels are
// written from there, with the writer confined as the decoders are.
[[noreturn]] void Encode(FREE_IMAGE_FORMAT fif, int flag, isolation::SandboxLimits limits)
{
    // The output is the encoded file, which may be larger than the pixels;
    // some writers build it in memory first.
    limits.outputBytes = isolation::HelperEncodedLimit(g_pixelBound);
    limits.addressSpaceBytes += limits.outputBytes;
    // Opened before the sandbox, which forbids asking a descriptor's mode.
    std::FILE* output = fdopen(STDOUT_FILENO, "w+b");
    const std::span<std::byte> room = PixelRoom(g_pixelBound);
    if (!output || !isolation::EnterDecodeSandbox(limits)) Finish(kSetupFailed);
    // The program writes the bitmap meanwhile and says when it is there.
    char there = 0;
    if (g_reports >= 0 && ::read(g_reports, &there, 1) != 1) Finish(kSetupFailed);
    if (!isolation::EncodeWireBitmap(STDIN_FILENO, output, fif, flag, g_pixelBound, room))
        Finish(kWriteFailed);
    Finish(isolation::kExitEncoded);
}

}  // namespace

int main(int argc, char** argv)
{
    // Nobody waits for a result once the program is gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) Finish(kSetupFailed);
    // A report the program no longer listens for fails instead of ending
    // the decode.
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2) Finish(kUsage);
    const std::string mode = argv[1];
    const bool waitMode = mode == isolation::kWaitMode;
    const bool fileMode = mode == isolation::kFileMode;
    const bool encodeMode = mode == isolation::kEncodeMode;
    if (!waitMode && !fileMode && !encodeMode && mode != isolation::kMemoryMode) Finish(kUsage);
    // The wait form's arguments are those of the others without the flag
    // and the name, which come with the request; the encode form's are the
    // memory form's after the format.
    const int needed = waitMode ? 4 : fileMode || encodeMode ? 6 : 5;
    if (argc < needed) Finish(kUsage);
    char** numbers = argv + (waitMode ? 2 : encodeMode ? 4 : 3);
    g_pixelBound = std::strtoull(numbers[0], nullptr, 10);
    isolation::SandboxLimits limits;
    limits.addressSpaceBytes = isolation::HelperAddressSpace(g_pixelBound);
    limits.outputBytes = isolation::HelperOutputLimit(g_pixelBound);
    limits.cpuSeconds = unsigned(std::strtoul(numbers[1], nullptr, 10));
    g_reports = waitMode ? STDIN_FILENO : ReportSocket();
    if (waitMode) g_pixelPipe = PixelPipe();

    // Everything that may open files or start threads happens before the
    // sandbox: the library's plug-in registry, the input's stream and any
    // fallback reader; libwebp is told to keep to this thread.
    document::EnsureFreeImage();
    FreeImage_GetFIFCount();
    isolation::RunWebPWorkersInline();
    if (waitMode) WaitAndDecode(limits);
    if (encodeMode) Encode(FREE_IMAGE_FORMAT(std::atoi(argv[2])), std::atoi(argv[3]), limits);

    Input input;
    if (!OpenInput(STDIN_FILENO, fileMode, input)) Finish(kSetupFailed);
    // The other libraries, for inputs whose first bytes say FreeImage may
    // not read them. Without its module an input still gets FreeImage.
    isolation::FallbackStep fallback;
    fallback.Prepare(STDIN_FILENO, isolation::ExecutableFolder(), limits.addressSpaceBytes);

    if (!isolation::EnterDecodeSandbox(limits)) Finish(kSetupFailed);
    Decode(input, STDIN_FILENO, fileMode ? argv[5] : "", std::atoi(argv[2]), fallback, STDOUT_FILENO);
}
