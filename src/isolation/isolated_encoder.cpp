#include "isolation/isolated_encoder.h"

#include "isolation/bitmap_wire.h"
#include "isolation/decode_protocol.h"
#include "isolation/descriptor.h"
#include "isolation/jpeg_stream_for.h"
#include "isolation/launch_helper.h"
#include "isolation/pipe_feed.h"
#include "isolation/wait_for_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace isolation {
namespace {

// The file the helper wrote, once it has ended: sealed first, so that
// nothing (a process the helper might have left behind included) can change
// its length or bytes while the program maps and writes them out.
class HelperFile final : public document::EncodedFile {
public:
    HelperFile(int fd, std::uint64_t limit) : fd_(fd)
    {
        constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
        struct stat info {};
        if (fcntl(fd_.get(), F_ADD_SEALS, kSeals) != 0 || fstat(fd_.get(), &info) != 0) return;
        // Its length is the helper's word: held to what such a writer makes.
        if (info.st_size <= 0 || std::uint64_t(info.st_size) > limit) return;
        void* mapped = mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_SHARED, fd_.get(), 0);
        if (mapped == MAP_FAILED) return;
        bytes_ = {static_cast<const std::byte*>(mapped), std::size_t(info.st_size)};
    }
    ~HelperFile() override
    {
        if (!bytes_.empty()) munmap(const_cast<std::byte*>(bytes_.data()), bytes_.size());
    }
    HelperFile(const HelperFile&) = delete;
    HelperFile& operator=(const HelperFile&) = delete;

    std::span<const std::byte> Bytes() const override { return bytes_; }

private:
    Descriptor fd_;
    std::span<const std::byte> bytes_;
};

// Pipes take 1 MiB from anyone by default (fs.pipe-max-size).
constexpr int kJpegPipeBytes = 1 << 20;

std::uint64_t PixelBytesWithThumbnail(FIBITMAP* dib)
{
    std::uint64_t bytes = PixelBytes(ShapeOf(dib));
    if (FIBITMAP* thumbnail = FreeImage_GetThumbnail(dib)) bytes += PixelBytes(ShapeOf(thumbnail));
    return bytes;
}

}  // namespace

IsolatedEncoder::IsolatedEncoder(std::string helperPath, std::chrono::milliseconds timeLimit)
    : helperPath_(std::move(helperPath)),
      jpegWriterPath_(FindJpegWriter(helperPath_)),
      timeLimit_(timeLimit)
{
}

std::unique_ptr<document::EncodedFile> IsolatedEncoder::Encode(FREE_IMAGE_FORMAT fif, FIBITMAP* dib,
                                                               int flag)
{
    // The wait hook serves events; one of them must not start a second save.
    if (!dib || !FreeImage_HasPixels(dib) || running_) return nullptr;
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};
    const auto deadline = std::chrono::steady_clock::now() + timeLimit_;

    const std::uint64_t pixelBound = PixelBytesWithThumbnail(dib);
    Descriptor output(memfd_create("dipbench-encoded", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (output.get() < 0) return nullptr;
    std::optional<JpegStream> stream;
    if (fif == FIF_JPEG && !jpegWriterPath_.empty()) stream = JpegStreamFor(dib, flag);
    const Handover handover{dib, output.get(), pixelBound, deadline};
    const pid_t pid = stream ? HandToJpegWriter(handover, *stream) : HandToHelper(handover, fif, flag);
    if (pid < 0) return nullptr;
    int waitStatus = 0;
    if (!WaitForHelper(pid, waitStatus, deadline, waitHook_)) return nullptr;
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != kExitEncoded) return nullptr;
    auto file = std::make_unique<HelperFile>(output.release(), HelperEncodedLimit(pixelBound));
    if (file->Bytes().empty()) return nullptr;
    return file;
}

std::string IsolatedEncoder::CpuSeconds() const
{
    // A backstop for the helper alone; the wall-clock limit is what counts.
    return std::to_string(
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(timeLimit_).count() + 1));
}

pid_t IsolatedEncoder::HandToHelper(const Handover& handover, FREE_IMAGE_FORMAT fif, int flag) const
{
    const Descriptor input(memfd_create("dipbench-bitmap", MFD_CLOEXEC));
    int ends[2];
    if (input.get() < 0 || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    Descriptor bitmapThere(ends[0]);
    Descriptor helperEnd(ends[1]);
    // Started first: it sets itself up while the bitmap is written.
    const pid_t pid = LaunchHelper(helperPath_, input.get(), handover.output,
                                   {kEncodeMode, std::to_string(int(fif)), std::to_string(flag),
                                    std::to_string(handover.pixelBound), CpuSeconds()},
                                   helperEnd.get());
    helperEnd.reset();
    if (pid < 0) return -1;
    const char there = 'B';
    // Without the byte (the socket closed) it ends on its own.
    if (!WriteBitmap(input.get(), handover.dib) || send(bitmapThere.get(), &there, 1, MSG_NOSIGNAL) != 1)
        kill(pid, SIGKILL);
    return pid;
}

pid_t IsolatedEncoder::HandToJpegWriter(const Handover& handover, const JpegStream& stream) const
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    Descriptor rowsThere(ends[1]);
    Descriptor writerEnd(ends[0]);
    // A larger pipe wakes the two sides less often; the system may refuse.
    fcntl(rowsThere.get(), F_SETPIPE_SZ, kJpegPipeBytes);
    const pid_t pid = LaunchHelper(jpegWriterPath_, writerEnd.get(), handover.output,
                                   {std::to_string(handover.pixelBound), CpuSeconds()});
    // Held only by the writer from here on, so that its end shows at once.
    writerEnd.reset();
    if (pid < 0) return -1;
    const std::vector<std::byte> header = SerializeJpegStream(stream);
    std::vector<iovec> pieces{{const_cast<std::byte*>(header.data()), header.size()}};
    const unsigned height = FreeImage_GetHeight(handover.dib);
    for (unsigned row = height; row-- > 0;)
        pieces.push_back({FreeImage_GetScanLine(handover.dib, int(row)), stream.RowBytes()});
    if (fcntl(rowsThere.get(), F_SETFL, O_NONBLOCK) != 0 ||
        !FeedPipe(rowsThere.get(), std::move(pieces), handover.deadline))
        kill(pid, SIGKILL);
    return pid;
}

std::string FindJpegWriter(const std::string& helperPath)
{
    if (helperPath.empty()) return {};
    const std::string path =
        (std::filesystem::path(helperPath).parent_path() / DIPBENCH_JPEG_WRITER_NAME).string();
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

}  // namespace isolation
