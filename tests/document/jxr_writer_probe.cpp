// Tries the library's JPEG-XR writer on an ordinary image, out of the test
// process: under AddressSanitizer the encoder's overlapping copy would end
// the tests themselves. Exit status 0: the writer still fails; 1: it wrote a
// file that reads back.
#include <FreeImage.h>

int main()
{
    FreeImage_Initialise();
    FIBITMAP* dib = FreeImage_Allocate(64, 64, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    bool works = false;
    if (FreeImage_SaveToMemory(FIF_JXR, dib, memory, 0)) {
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        FIBITMAP* back = FreeImage_LoadFromMemory(FIF_JXR, memory, 0);
        works = back != nullptr;
        FreeImage_Unload(back);
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    FreeImage_DeInitialise();
    return works ? 1 : 0;
}
