// Asks the lookup the program runs at start-up where the decoder of an
// installed copy of the program is, then decodes an image through it, and
// saves a 24-bit one as JPEG through the lean writer found beside it.
//   installed_decoder_probe PROGRAM EXPECTED_HELPER IMAGE
// Exit status 0 only when the helper found is EXPECTED_HELPER and it
// decodes IMAGE, and the JPEG writer beside it writes a JPEG; the build
// tree's own helpers would not do.
#include "isolation/isolated_decoder.h"
#include "isolation/isolated_encoder.h"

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
    if (result.status != document::LoadStatus::kLoaded) {
        std::fprintf(stderr, "the installed decoder did not decode %s\n", argv[3]);
        return 1;
    }
    std::printf("decoded %ux%u\n", FreeImage_GetWidth(result.bitmap.get()),
                FreeImage_GetHeight(result.bitmap.get()));
    if (FreeImage_GetBPP(result.bitmap.get()) != 24) return 0;
    const std::string writer = isolation::FindJpegWriter(found);
    if (writer != (std::filesystem::path(expected).parent_path() / "dipbench-write-jpeg").string()) {
        std::fprintf(stderr, "no JPEG writer beside the decoder (found '%s')\n", writer.c_str());
        return 1;
    }
    // The decoder's own writers are out of reach: only the lean one can write.
    isolation::IsolatedEncoder encoder("/nonexistent/dipbench-decode");
    encoder.SetJpegWriter(writer);
    const auto encoded = encoder.Encode(FIF_JPEG, result.bitmap.get(), 0);
    if (!encoded || encoded->Bytes().size() < 4 || encoded->Bytes()[0] != std::byte{0xff} ||
        encoded->Bytes()[1] != std::byte{0xd8}) {
        std::fprintf(stderr, "the installed JPEG writer wrote no JPEG\n");
        return 1;
    }
    std::printf("wrote a JPEG of %zu bytes\n", encoded->Bytes().size());
    return 0;
}
