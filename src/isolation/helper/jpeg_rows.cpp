#include "isolation/helper/jpeg_rows.h"

#include <FreeImage.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// Colour rows come out in the library's order (blue first) straight from
// libjpeg-turbo's extended colour spaces, with no swap pass afterwards.
#ifndef JCS_EXTENSIONS
#error "the JPEG rows need libjpeg-turbo's extended colour spaces"
#endif

// Each hook below does what the library's JPEG loader's hook does where that
// can change the pixels, the success of the load or the messages it sends:
// the same reads, the same end-of-data handling, the same errors.
namespace isolation {
namespace {

// The loader reads its input in pieces of this size, which decides when
// libjpeg's Huffman decoder takes its fast path.
constexpr std::size_t kInputBytes = 4096;
// The loader saves the comment and application markers whole; saving them
// here too keeps libjpeg's reads and memory use those of its load.
constexpr unsigned kSavedMarkerBytes = 0xFFFF;

struct ErrorExit {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

struct Source {
    jpeg_source_mgr manager{};
    std::FILE* file = nullptr;
    bool startOfFile = true;
    JOCTET buffer[kInputBytes]{};
};

// Everything a decode keeps between libjpeg's calls, in one object outside
// the frame that calls setjmp(), so that nothing it holds is left in a
// state a longjmp() makes indeterminate.
struct Decoding {
    jpeg_decompress_struct cinfo{};
    ErrorExit error;
    Source source;
    std::vector<JSAMPLE> piece;
    std::vector<JSAMPROW> rowPointers;
};

void SendMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    FreeImage_OutputMessageProc(FIF_JPEG, "%s", text);
}

// The loader reports every error, then reads on past a marker libjpeg does
// not know (a file with one still loads) and gives up on anything else.
void ExitOnError(j_common_ptr cinfo)
{
    cinfo->err->output_message(cinfo);
    if (cinfo->err->msg_code == JERR_UNKNOWN_MARKER) return;
    std::longjmp(reinterpret_cast<ErrorExit*>(cinfo->err)->jump, 1);
}

void StartSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<Source*>(cinfo->src)->startOfFile = true;
}

// An empty file is an error; data that ends early reads on as end-of-image
// markers after a warning, so that a cut file loads with what it has.
boolean FillSource(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    std::size_t count = std::fread(source->buffer, 1, kInputBytes, source->file);
    if (count == 0) {
        if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

// Skips by reading, through the end-of-image markers past the end too.
void SkipSource(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* manager = cinfo->src;
    while (count > long(manager->bytes_in_buffer)) {
        count -= long(manager->bytes_in_buffer);
        FillSource(cinfo);
    }
    manager->next_input_byte += std::size_t(count);
    manager->bytes_in_buffer -= std::size_t(count);
}

void EndSource(j_decompress_ptr) {}

void UseSource(Decoding& decoding, std::FILE* file)
{
    Source& source = decoding.source;
    source.file = file;
    source.manager.init_source = StartSource;
    source.manager.fill_input_buffer = FillSource;
    source.manager.skip_input_data = SkipSource;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = EndSource;
    source.manager.bytes_in_buffer = 0;
    source.manager.next_input_byte = nullptr;
    decoding.cinfo.src = &source.manager;
}

// A single scan of colour the library loads as RGB (from YCbCr or RGB) or of
// grey, which it copies as libjpeg gives it. A file of several scans is
// decoded whole by the library's header-only load already.
bool Covered(j_decompress_ptr cinfo)
{
    if (jpeg_has_multiple_scans(cinfo)) return false;
    return (cinfo->num_components == 3 && cinfo->out_color_space == JCS_RGB) ||
           (cinfo->num_components == 1 && cinfo->out_color_space == JCS_GRAYSCALE);
}

// Rows per piece: a multiple of what libjpeg gives in one call, within
// `pieceBytes` unless a single call's rows are longer.
unsigned PieceRows(j_decompress_ptr cinfo, std::size_t lineBytes, std::size_t pieceBytes)
{
    const unsigned step = unsigned(std::max(cinfo->rec_outbuf_height, 1));
    const auto fit = unsigned(std::min<std::size_t>(pieceBytes / lineBytes, cinfo->output_height));
    return std::max(step, fit / step * step);
}

// The loader's steps for the default flag: markers saved, the fast integer
// transform, plain upsampling, no scaling.
JpegRowsResult Decode(Decoding& decoding, std::FILE* file, const JpegRowsLayoutFn& layout,
                      const JpegRowsFn& rows, std::size_t pieceBytes)
{
    j_decompress_ptr cinfo = &decoding.cinfo;
    cinfo->err = jpeg_std_error(&decoding.error.manager);
    decoding.error.manager.error_exit = ExitOnError;
    decoding.error.manager.output_message = SendMessage;
    if (setjmp(decoding.error.jump)) {
        jpeg_destroy_decompress(cinfo);
        return JpegRowsResult::kFailed;
    }
    jpeg_create_decompress(cinfo);
    UseSource(decoding, file);
    jpeg_save_markers(cinfo, JPEG_COM, kSavedMarkerBytes);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(cinfo, JPEG_APP0 + m, kSavedMarkerBytes);
    jpeg_read_header(cinfo, TRUE);
    if (!Covered(cinfo)) {
        jpeg_destroy_decompress(cinfo);
        return JpegRowsResult::kNotCovered;
    }
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    if (cinfo->out_color_space == JCS_RGB) cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(cinfo);

    const std::size_t lineBytes = std::size_t(cinfo->output_width) * unsigned(cinfo->output_components);
    if (!layout({cinfo->output_width, cinfo->output_height, 8 * unsigned(cinfo->output_components)})) {
        jpeg_destroy_decompress(cinfo);
        return JpegRowsResult::kFailed;
    }
    const unsigned pieceRows = PieceRows(cinfo, lineBytes, pieceBytes);
    decoding.piece.resize(pieceRows * lineBytes);
    decoding.rowPointers.resize(pieceRows);
    for (unsigned i = 0; i < pieceRows; ++i)
        decoding.rowPointers[i] = decoding.piece.data() + i * lineBytes;
    while (cinfo->output_scanline < cinfo->output_height) {
        unsigned filled = 0;
        while (filled < pieceRows && cinfo->output_scanline < cinfo->output_height) {
            const JDIMENSION got =
                jpeg_read_scanlines(cinfo, decoding.rowPointers.data() + filled, pieceRows - filled);
            // Only a source that suspends gives nothing; this one never does.
            if (got == 0) {
                jpeg_destroy_decompress(cinfo);
                return JpegRowsResult::kFailed;
            }
            filled += got;
        }
        if (!rows(decoding.piece.data(), filled, lineBytes)) {
            jpeg_destroy_decompress(cinfo);
            return JpegRowsResult::kFailed;
        }
    }
    // The loader reads on to the end of the image, where a second scan, for
    // one, still fails the load.
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return JpegRowsResult::kDone;
}

}  // namespace

JpegRowsResult DecodeJpegRows(std::FILE* file, int flag, const JpegRowsLayoutFn& layout,
                              const JpegRowsFn& rows, std::size_t pieceBytes)
{
    if (flag != JPEG_DEFAULT || !file) return JpegRowsResult::kNotCovered;
    const long start = std::ftell(file);
    Decoding decoding;
    const JpegRowsResult result = Decode(decoding, file, layout, rows, pieceBytes);
    if (result == JpegRowsResult::kNotCovered && start >= 0) std::fseek(file, start, SEEK_SET);
    return result;
}

}  // namespace isolation
