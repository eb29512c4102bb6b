#pragma once

#include "document/in_process_decoder.h"
#include "pixels/bitmap_ptr.h"

#include <cstdio>

namespace isolation {

enum class StreamedJpeg {
    kNotTaken,  // not a JPEG the row decoder takes; the file is back at its start
    kFailed,    // the library's load would have failed too
    kSent,      // every line went down the pipe
};

// The open of a large baseline JPEG with the default flag, the commonest
// open of a photo: its header loaded alone by the library gives the image
// the program gets, less its pixels (`header`, after `onHeader` has seen
// it), and the row decoder sends the pixels down the pixel pipe `pipeFd`
// as it decodes them. The program takes them into the image's own memory
// meanwhile, so the pixels are neither assembled here into a bitmap of the
// library's, swapped, nor written into the result file and copied out.
StreamedJpeg StreamJpegPixels(std::FILE* file, int flag, int pipeFd,
                              const document::HeaderObserver& onHeader, pixels::BitmapPtr& header);

}  // namespace isolation
