// Asks the lookup the program runs at start-up where the decoder of an
// installed copy of the program is, then decodes an image through it.
//   installed_decoder_probe PROGRAM EXPECTED_HELPER IMAGE
// Exit status 0 only when the helper found is EXPECTED_HELPER and it
// decodes IMAGE; the build tree's own helper would not do.
#include "isolation/isolated_decoder.h"

#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM EXPECTED_HELPER IMAGE\n", argv[0]);
        return 2;
    }
    const std::string found = isolation::FindDecodeHelper(argv[1]);
    const std::string expected = std::filesystem::weakly_canonical(argv[2]).string();
    std::printf("decoder found: %s\n", found.c_str());
    if (found != expected) {
        std::fprintf(stderr, "expected the decoder at %s\n", expected.c_str());
        return 1;
    }
    isolation::IsolatedDecoder decoder(found);
    const document::DecodeResult result = decoder.Decode(argv[3], 0);
    if (result.status != document::LoadStatus::Loaded) {
        std::fprintf(stderr, "the installed decoder did not decode %s\n", argv[3]);
        return 1;
    }
    std::printf("decoded %ux%u\n", FreeImage_GetWidth(result.bitmap.get()), FreeImage_GetHeight(result.bitmap.get()));
    return 0;
}
