#pragma once

#include "isolation/helper/jpeg_rows.h"
#include "pixels/bitmap_ptr.h"

#include <FreeImage.h>
#include <jpeglib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// JPEG files for the tests of the row decoder: saved by the library, or
// written with libjpeg where the library's writer cannot make the case, and
// cut or damaged on purpose; and the decoder's and the library's loads of
// them.
namespace jpeg_fixtures {

// The pieces the tests ask for: small, so that small pictures come in
// several.
inline constexpr std::size_t kPieceBytes = std::size_t(64) << 10;

// A photograph-like image (gradients with some noise) of 24 bits, or 8-bit
// grey.
pixels::BitmapPtr Photo(unsigned width, unsigned height);
pixels::BitmapPtr GreyPhoto(unsigned width, unsigned height);

// What the library's writer makes of `dib` with `flags`.
std::string SavedByLibrary(FIBITMAP* dib, int flags = 0);
// The library's files of Photo and GreyPhoto.
std::string Colour(unsigned width, unsigned height, int flags);
std::string Grey(unsigned width, unsigned height, int flags = 0);
// 64 × 48 colour, 4:2:0 as the library saves it: the file damage is done to.
const std::string& Plain();

// A file written with libjpeg directly.
struct Encoding {
    unsigned width = 16;
    unsigned height = 16;
    // 1 grey, 2 (unknown colour space), 3 colour or 4 CMYK.
    int components = 3;
    // The colour space stored in the file (libjpeg's default for the
    // components when JCS_UNKNOWN).
    J_COLOR_SPACE stored = JCS_UNKNOWN;
    // Luma sampling factors of a colour file.
    int lumaH = 2;
    int lumaV = 2;
    unsigned restartInterval = 0;  // in MCUs
    int restartInRows = 0;
    bool progressive = false;
    // One scan per component, sequential.
    bool scanPerComponent = false;
    bool arithmetic = false;
};
std::string EncodedWithLibjpeg(const Encoding& encoding);

// The metadata the library reads from a JPEG, set on `dib` for its writer:
// a comment, an ICC profile, an XMP packet and a raw Exif block with two
// tags the library parses.
void Dress(FIBITMAP* dib);
// A small thumbnail, which the library's writer stores as a JFXX marker.
void AddThumbnail(FIBITMAP* dib);

// Where the first marker `code` (0xDA for SOS ...) starts in `jpeg`, at its
// 0xFF; npos when there is none.
std::size_t MarkerAt(const std::string& jpeg, unsigned char code);
// The header of the first scan (from its 0xFF to its entropy-coded data).
std::string ScanHeader(const std::string& jpeg);
// `count` bytes of a fixed pseudo-random sequence; `withFf` lets 0xFF in.
std::string Garbage(std::size_t count, unsigned seed, bool withFf);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The library's load with `flag` from where `file` is.
FIBITMAP* LoadFrom(std::FILE* file, int flag);

// What the row decoder handed over, with the default flag.
struct Handed {
    isolation::JpegRowsResult result = isolation::JpegRowsResult::kNotCovered;
    int layoutCalls = 0;
    isolation::JpegRowsLayout layout;
    std::size_t lineBytes = 0;
    std::vector<unsigned char> rows;  // top row first
};
// Decodes with the default flag, checking each call as it comes: the layout
// first, rows of its width, pieces within their bound.
Handed Decode(std::FILE* file);

}  // namespace jpeg_fixtures
