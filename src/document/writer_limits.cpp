/*
 * WriterRejects checks images per format against each writer's known failures. JPEG-XR is always
 * refused, and formats not listed are never refused.
 */
#include "document/writer_limits.h"

namespace document {

bool WriterRejects(FREE_IMAGE_FORMAT fif, const WriterInput& image)
{
    switch (fif) {
    case FIF_ICO:
        return image.width != image.height || image.width < 16 || image.width > 256;
    case FIF_JPEG:
        return image.type == FIT_BITMAP && image.bpp == 32 && !image.cmyk;
    case FIF_J2K:
    case FIF_JP2:
        return image.width < 32 || image.height < 32;
    case FIF_JXR:
        return true;
    default:
        return false;
    }
}

}  // namespace document
