// The opening campaign: mutated inputs of the formats the program reads
// (FreeImage's, the fallback readers' BMP variants, HEIC, AVIF and JPEG XL)
// and of the program's own clipboard block, through the program's real
// commands: the open command with the file chosen in its dialog, and the
// paste command with the bytes offered by another program or the block this
// program put there (which is read here, not in the helper). Decoding goes
// to the sandboxed helper, started ahead and waiting as in the program.
// Built with the sanitizers, the process itself is what is under test: it
// must never die or report, and no open may outlive the wall limit.
//   open_campaign COUNT SEED OUTPUT_FOLDER [SEED_FILES_FOLDER]
// The encoded seed files are made in SEED_FILES_FOLDER when it has none yet
// (or in a temporary folder when none is given).
// Each input is first written to OUTPUT_FOLDER/current.<extension>, so that
// an input that takes this process down is left there. Prints a figures
// line every 100 inputs and at the end, then "finished"; exit code 1 when an
// open outlived the limit by more than a second. Inputs of opens that reached
// the limit are kept in OUTPUT_FOLDER.
#include "fallback_fixtures.h"

#include "document/clipboard_commands.h"
#include "document/dib_block.h"
#include "document/open_command.h"
#include "isolation/isolated_decoder.h"
#include "platform/file_dialog_settings.h"
#include "support/fake_clipboard.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Seed {
    std::string extension;  // also names the type the clipboard offers it as
    std::vector<char> bytes;
    bool dibBlock = false;  // the program's own clipboard block
};

std::vector<char> BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Encoded files beside the fallback fixtures: the formats students open
// most, the other formats the library reads, WebP wide enough for libwebp's
// second thread, and the bitmaps the library reads itself.
const char* const kEncoders[] = {
    "convert rgb.png -colors 200 -compress RLE BMP3:rle8_plain.bmp",
    "convert rgb.png BMP3:plain24.bmp",
    "convert rgb.png +dither -colors 16 BMP3:palette.bmp",
    "convert rgb.png -monochrome BMP3:mono.bmp",
    "convert rgb.png -quality 85 photo.jpg",
    "convert rgb.png -interlace JPEG progressive.jpg",
    "convert rgb.png +dither -colors 64 picture.gif",
    "convert rgba.png -compress lzw picture.tif",
    "convert rgb.png -compress jpeg jpeg.tif",
    "convert -size 520x40 -seed 5 plasma:fractal wide.png && convert wide.png wide.webp",
    "convert rgba.png alpha.webp",
    "convert rgb.png -define webp:lossless=true lossless.webp",
    "convert rgba.png picture.psd",
    "convert rgba.png picture.tga",
    "convert rgb.png picture.pcx",
    "convert rgb.png picture.ppm",
    "convert rgb.png picture.hdr",
    "convert rgb.png picture.jp2",
    "convert rgb.png picture.ico",
    "convert rgb.png picture.ras",
    "convert rgb.png +dither -colors 32 picture.xpm",
};

// The seed files in `folder`: made there the first time (with a list of
// them), read back from the list after that, so parallel runs and rounds
// share one set.
std::vector<std::string> SeedFiles(const std::string& folder)
{
    const std::string list = folder + "/seeds.list";
    std::vector<std::string> files;
    if (std::ifstream in(list); in) {
        for (std::string file; std::getline(in, file);) files.push_back(file);
        return files;
    }
    files = isolation_test::MakeFallbackFiles(folder);
    for (const char* name : {"rgb.png", "rgba.png", "rgb16.png"}) files.push_back(folder + "/" + name);
    for (const char* command : kEncoders) {
        if (!isolation_test::RunIn(folder, command)) {
            std::fprintf(stderr, "could not make a seed: %s\n", command);
            continue;
        }
        const std::string made = std::string(command).substr(std::string(command).rfind(' ') + 1);
        const std::size_t colon = made.find(':');
        files.push_back(folder + "/" + (colon == std::string::npos ? made : made.substr(colon + 1)));
    }
    const pixels::BitmapPtr rgbf = test_support::MakeTyped(FIT_RGBF, 61, 37);
    if (test_support::SaveAs(rgbf.get(), folder + "/picture.exr"))
        files.push_back(folder + "/picture.exr");
    std::ofstream out(list);
    for (const std::string& file : files) out << file << '\n';
    return files;
}

std::vector<Seed> MakeSeeds(const std::string& folder)
{
    const std::vector<std::string> files = SeedFiles(folder);
    std::vector<Seed> seeds;
    for (const std::string& file : files)
        seeds.push_back(
            {std::filesystem::path(file).extension().string().substr(1), BytesOf(file), false});
    // The blocks this program puts on the clipboard, of every depth it copies.
    const auto colour = [](unsigned bpp) {
        return test_support::MakeColour(45, 31, bpp, [](unsigned x, unsigned y) {
            return test_support::Rgb(std::uint8_t(x * 5), std::uint8_t(y * 8), std::uint8_t(x ^ y),
                                     std::uint8_t(x * 3));
        });
    };
    const auto palette = [](unsigned bpp) {
        return test_support::MakePalette(45, 31, bpp,
                                         [](unsigned x, unsigned y) { return std::uint8_t(x + y); });
    };
    for (const pixels::BitmapPtr& dib :
         {colour(24), colour(32), palette(8), palette(4), palette(1),
          pixels::BitmapPtr(FreeImage_ConvertTo16Bits565(colour(24).get()))}) {
        const std::vector<std::byte> block = document::CopyToHandle(dib.get());
        seeds.push_back({"dib",
                         {reinterpret_cast<const char*>(block.data()),
                          reinterpret_cast<const char*>(block.data()) + block.size()},
                         true});
    }
    return seeds;
}

struct Figures {
    long inputs = 0, opened = 0, openRefused = 0, pasted = 0, pasteRefused = 0;
    long blocksPasted = 0, blocksRefused = 0, atLimit = 0, overruns = 0;
    double longest = 0;

    void Print(std::size_t seeds, double total) const
    {
        std::printf(
            "inputs %ld seeds %zu opened %ld open-refused %ld pasted %ld paste-refused %ld "
            "blocks-pasted %ld blocks-refused %ld overruns %ld longest %.3f s total %.1f s at-limit "
            "%ld\n",
            inputs, seeds, opened, openRefused, pasted, pasteRefused, blocksPasted, blocksRefused,
            overruns, longest, total, atLimit);
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s COUNT SEED OUTPUT_FOLDER [SEED_FILES_FOLDER]\n", argv[0]);
        return 2;
    }
    const long count = std::atol(argv[1]);
    std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
    const std::string output = argv[3];
    std::filesystem::create_directories(output);

    test_support::TempDir folder;
    const std::string seedFolder = argc > 4 ? argv[4] : folder.Path();
    std::filesystem::create_directories(seedFolder);
    const std::vector<Seed> seeds = MakeSeeds(seedFolder);
    const isolation::IsolationLimits limits;
    isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""), limits);
    decoder.StartAhead();
    document::SetActiveDecoder(&decoder);
    platform::FileDialogSettings OD;
    document::InitOpenDialog(OD);

    Figures figures;
    std::string path;
    const Clock::time_point started = Clock::now();
    for (long i = 0; i < count; ++i) {
        const Seed& seed = seeds[std::size_t(i) % seeds.size()];
        const std::vector<char> input = isolation_test::Mutate(seed.bytes, random);
        if (!path.empty()) std::filesystem::remove(path);
        path = output + "/current." + seed.extension;
        std::ofstream(path, std::ios::binary).write(input.data(), std::streamsize(input.size()));

        test_support::FakeWindow window;
        const std::uint64_t generation = window.bitmap.Generation();
        const bool open = !seed.dibBlock && (i / long(seeds.size())) % 2 == 0;
        const Clock::time_point start = Clock::now();
        if (open) {
            window.dialogs.AnswerFileDialog(QString::fromStdString(path));
            document::mnuFileOpenClick(window, OD);
        } else {
            test_support::FakeClipboard clipboard;
            clipboard.Put(seed.dibBlock
                              ? QString::fromLatin1(document::kDibMimeType)
                              : QStringLiteral("image/") + QString::fromStdString(seed.extension),
                          QByteArray(input.data(), qsizetype(input.size())));
            document::btnPasteClick(window, clipboard);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.longest = std::max(figures.longest, seconds);
        // Stopped at the limit (a decoder that spins): the input is kept to
        // look at. Over it by more than the time to stop the helper: a fault.
        const double limit = double(limits.timeLimit.count()) / 1000;
        if (seconds >= limit) {
            ++(seconds > limit + 1 ? figures.overruns : figures.atLimit);
            std::filesystem::copy_file(path,
                                       output + (seconds > limit + 1 ? "/overrun_" : "/at_limit_") +
                                           std::to_string(i) + "." + seed.extension,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const bool took = window.bitmap.Generation() != generation;
        if (open) {
            ++(took ? figures.opened : figures.openRefused);
        } else if (seed.dibBlock) {
            ++(took ? figures.blocksPasted : figures.blocksRefused);
        } else {
            ++(took ? figures.pasted : figures.pasteRefused);
        }
        if (++figures.inputs % 100 == 0)
            figures.Print(seeds.size(), std::chrono::duration<double>(Clock::now() - started).count());
    }
    figures.Print(seeds.size(), std::chrono::duration<double>(Clock::now() - started).count());
    document::SetActiveDecoder(nullptr);
    std::puts("finished");
    return figures.overruns ? 1 : 0;
}
