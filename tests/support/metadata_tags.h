#pragma once

#include <FreeImage.h>

namespace test_support {

// Puts a tag of `length` bytes (`value`) under `key` in the bitmap's
// metadata model `model`, counted in items of the type's width.
void SetTag(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, const char* key, FREE_IMAGE_MDTYPE type,
            const void* value, DWORD length, WORD id = 0);

}  // namespace test_support
