// The lean JPEG writer: writes the commonest save, a photograph or a grey
// image as JPEG with the default flag, inside the same sandbox as the decode
// helper, with libjpeg alone. It writes the file the library's JPEG writer
// writes (the same libjpeg, settings and markers in the same order), but
// takes the rows as they arrive on a pipe: it holds a few rows at a time
// instead of a copy of the whole bitmap, and links none of the library's
// other codecs, so it starts in a fraction of the time.
#include "isolation/decode_protocol.h"
#include "isolation/descriptor_io.h"
#include "isolation/helper/decode_sandbox.h"
#include "isolation/jpeg_stream.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// The rows come in the library's order of colours (blue first), which only
// libjpeg-turbo's extended colour spaces take as they are.
#ifndef JCS_EXTENSIONS
#error "the JPEG writer needs libjpeg-turbo's extended colour spaces"
#endif

namespace {

constexpr int kUsage = 2;
constexpr int kSetupFailed = 3;
constexpr int kWriteFailed = 4;
// Rows are read in pieces of about this many bytes.
constexpr std::size_t kPieceBytes = std::size_t(512) << 10;
constexpr std::size_t kOutputBuffer = std::size_t(64) << 10;

[[noreturn]] void Finish(int code)
{
    _exit(code);
}

struct ErrorExit {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

void LeaveOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorExit*>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// The encoded file goes to descriptor 1 (a memory file) as it is made.
struct Destination {
    jpeg_destination_mgr manager{};
    std::vector<JOCTET> buffer = std::vector<JOCTET>(kOutputBuffer);
};

void StartOutput(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    destination->manager.next_output_byte = destination->buffer.data();
    destination->manager.free_in_buffer = destination->buffer.size();
}

boolean FlushOutput(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    if (!isolation::WriteAll(STDOUT_FILENO, destination->buffer.data(), destination->buffer.size()))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    StartOutput(cinfo);
    return TRUE;
}

void EndOutput(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = destination->buffer.size() - destination->manager.free_in_buffer;
    if (!isolation::WriteAll(STDOUT_FILENO, destination->buffer.data(), used))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// The library's writer's steps for the default flag, with the rows read from
// descriptor 0 a piece at a time. False when the rows end early or libjpeg
// fails.
bool Encode(const isolation::JpegStream& stream)
{
    jpeg_compress_struct cinfo{};
    ErrorExit error;
    Destination destination;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = LeaveOnError;
    error.manager.output_message = Quiet;
    const std::size_t rowBytes = stream.RowBytes();
    const std::size_t pieceRows = std::max<std::size_t>(1, kPieceBytes / rowBytes);
    std::vector<JOCTET> piece(pieceRows * rowBytes);
    std::vector<JSAMPROW> rows(pieceRows);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    destination.manager.init_destination = StartOutput;
    destination.manager.empty_output_buffer = FlushOutput;
    destination.manager.term_destination = EndOutput;
    cinfo.dest = &destination.manager;
    cinfo.image_width = stream.width;
    cinfo.image_height = stream.height;
    cinfo.in_color_space = stream.components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    cinfo.input_components = int(stream.components);
    jpeg_set_defaults(&cinfo);
    cinfo.X_density = stream.xDensity;
    cinfo.Y_density = stream.yDensity;
    cinfo.density_unit = 1;
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (const isolation::JpegStream::Marker& marker : stream.markers)
        jpeg_write_marker(&cinfo, marker.code, reinterpret_cast<const JOCTET*>(marker.data.data()),
                          unsigned(marker.data.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::size_t count =
            std::min<std::size_t>(pieceRows, cinfo.image_height - cinfo.next_scanline);
        if (!isolation::ReadAll(STDIN_FILENO, piece.data(), count * rowBytes)) {
            jpeg_destroy_compress(&cinfo);
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) rows[i] = piece.data() + i * rowBytes;
        for (std::size_t done = 0; done < count;)
            done += jpeg_write_scanlines(&cinfo, rows.data() + done, JDIMENSION(count - done));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Nobody waits for a result once the program is gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) Finish(kSetupFailed);
    if (argc < 3) Finish(kUsage);
    const std::uint64_t pixelBound = std::strtoull(argv[1], nullptr, 10);
    isolation::SandboxLimits limits;
    limits.outputBytes = isolation::HelperEncodedLimit(pixelBound);
    limits.addressSpaceBytes = isolation::HelperAddressSpace(0) + limits.outputBytes;
    limits.cpuSeconds = unsigned(std::strtoul(argv[2], nullptr, 10));
    if (!isolation::EnterDecodeSandbox(limits)) Finish(kSetupFailed);
    const std::optional<isolation::JpegStream> stream = isolation::ReadJpegStream(STDIN_FILENO);
    if (!stream) Finish(kSetupFailed);
    Finish(Encode(*stream) ? isolation::kExitEncoded : kWriteFailed);
}
