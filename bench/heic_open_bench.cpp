// Opening a 12-megapixel HEIC through the program's open path (the sandboxed
// helper and its fallback reader, the bitmap rebuilt here) against libheif's
// own decode of the same file into memory in this process, measured
// alternately in one run. Prints `RATIO heic_open_12mp <open / libheif>`.
#include "bench/ratio.h"
#include "document/image_decoder.h"
#include "isolation/isolated_decoder.h"
#include "platform/huge_pages.h"

#include <libheif/heif.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What libheif's own tools do: the primary image, decoded to interleaved RGB
// with the library's default settings.
bool LibheifDecode(const std::string& path)
{
    heif_context* context = heif_context_alloc();
    bool ok = heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    ok = ok && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    heif_image* image = nullptr;
    ok = ok &&
         heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                 .code == heif_error_Ok;
    int stride = 0;
    ok = ok && heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride) != nullptr;
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Both sides with huge pages for large allocations, as the program and
    // its helpers run.
    platform::RestartWithHugePages(argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    char pattern[] = "/tmp/dipbench-heic-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string path = folder + "/photo.heic";
    // A photograph-like 4000×3000 picture: smooth shapes plus fine noise.
    const std::string make =
        "cd '" + folder +
        "' && convert -size 1000x750 -seed 5 plasma:fractal -resize 4000x3000! "
        "-attenuate 0.4 +noise Gaussian source.png && heif-enc -q 85 source.png -o photo.heic "
        ">/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the sample (ImageMagick and heif-enc needed)\n");
        return 1;
    }
    heif_init(nullptr);
    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    std::vector<double> own, open;
    bool ok = true;
    // Alternating keeps slow drift of the machine from favouring either side.
    for (int i = 0; i < runs; ++i) {
        own.push_back(bench::MedianSeconds([&] { ok = LibheifDecode(path) && ok; }, 1));
        open.push_back(bench::MedianSeconds(
            [&] { ok = decoder.Decode(path, 0).status == document::LoadStatus::kLoaded && ok; }, 1));
    }
    std::filesystem::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "a decode failed\n");
        return 1;
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    std::printf("libheif %.1f ms, open %.1f ms\n", median(own) * 1000, median(open) * 1000);
    std::printf("RATIO heic_open_12mp %.3f\n", median(open) / median(own));
    return 0;
}
