/*
 * Builds a metadata tag and attaches it to a bitmap for tests, deriving its item count from its
 * byte length.
 */
#include "support/metadata_tags.h"

namespace test_support {
namespace {

// Bytes per item of a tag type.
unsigned ItemBytes(FREE_IMAGE_MDTYPE type)
{
    // Types not listed here, such as bytes and ASCII, count one byte per item.
    switch (type) {
    case FIDT_SHORT:
    case FIDT_SSHORT: return 2;
    case FIDT_LONG:
    case FIDT_SLONG:
    case FIDT_FLOAT:
    case FIDT_IFD: return 4;
    case FIDT_RATIONAL:
    case FIDT_SRATIONAL:
    case FIDT_DOUBLE:
    case FIDT_LONG8:
    case FIDT_SLONG8:
    case FIDT_IFD8: return 8;
    default: return 1;
    }
}

}  // namespace

void SetTag(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, const char* key, FREE_IMAGE_MDTYPE type,
            const void* value, DWORD length, WORD id)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagID(tag, id);
    FreeImage_SetTagType(tag, type);
    // The count comes from the byte length: 24 bytes of FIDT_RATIONAL give 3 items.
    FreeImage_SetTagCount(tag, length / ItemBytes(type));
    FreeImage_SetTagLength(tag, length);
    FreeImage_SetTagValue(tag, value);
    FreeImage_SetMetadata(model, dib, key, tag);
    // The bitmap keeps its own copy of the tag, so this one is deleted.
    FreeImage_DeleteTag(tag);
}

}  // namespace test_support
