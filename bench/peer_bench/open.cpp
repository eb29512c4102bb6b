// Opening a file: the open command as the program runs it (the sandboxed
// decode helper started ahead and waiting, the histogram and facts captured
// after the decode) against the library's own FreeImage_Load of the same
// file in this process, the nearest thing to what any image viewer does.
// The files are the benchmark's photographs, written once before the first
// open as a 24 MP and a 1 MP JPEG and a 1 MP PNG.
#include "peer_bench.h"

#include "document/open_command.h"
#include "isolation/isolated_decoder.h"
#include "platform/file_dialog_settings.h"
#include "support/fake_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using peerbench::PhotoSize;

// Between opens a user picks the next file; meanwhile the program starts the
// next helper. Every timed open, on both sides, follows such a pause.
constexpr std::chrono::milliseconds kBetweenOpens{60};

struct Sample {
    const char* name;
    FREE_IMAGE_FORMAT format;
    int saveFlag;
    PhotoSize size;
};

// The folder the samples are written to, removed when the program ends.
const std::filesystem::path& Folder()
{
    static const struct Made {
        Made()
        {
            char pattern[] = "/tmp/dipbench-peer-open-XXXXXX";
            if (mkdtemp(pattern)) path = pattern;
        }
        ~Made()
        {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    } made;
    return made.path;
}

// The sample's file, written on first use.
std::string PathOf(const Sample& sample)
{
    const std::string path =
        (Folder() / (std::string(sample.name) + (sample.format == FIF_JPEG ? ".jpg" : ".png"))).string();
    if (!std::filesystem::exists(path))
        FreeImage_Save(sample.format, peerbench::PhotoBitmap(sample.size), path.c_str(),
                       sample.saveFlag);
    return path;
}

// The program's decoder, installed for every open of ours and kept, with its
// waiting helper, for the whole run as the program keeps it.
void InstallProgramDecoder()
{
    static isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    static const bool installed = [] {
        decoder.StartAhead();
        document::SetActiveDecoder(&decoder);
        return true;
    }();
    (void)installed;
}

peerbench::Contender OursOpening(const Sample& sample)
{
    auto window = std::make_shared<test_support::FakeWindow>();
    auto OD = std::make_shared<platform::FileDialogSettings>();
    document::InitOpenDialog(*OD);
    return {[=] {
                InstallProgramDecoder();
                // A failed open would be timed as a fast one.
                if (!window->dialogs.messages.empty()) {
                    std::fprintf(stderr, "%s: the open failed: %s\n", sample.name,
                                 qPrintable(window->dialogs.messages.back().text));
                    std::abort();
                }
                // The last image goes before the pause: in the program the
                // user's last image is long there, not freshly made.
                window->bitmap.Clear();
                window->dialogs.AnswerFileDialog(QString::fromStdString(PathOf(sample)));
                std::this_thread::sleep_for(kBetweenOpens);
            },
            [=] { document::mnuFileOpenClick(*window, *OD); }};
}

peerbench::Contender LibraryLoading(const Sample& sample)
{
    auto loaded = std::make_shared<pixels::BitmapPtr>();
    auto path = std::make_shared<std::string>();
    return {[=] {
                loaded->reset();
                *path = PathOf(sample);
                std::this_thread::sleep_for(kBetweenOpens);
            },
            [=] { loaded->reset(FreeImage_Load(sample.format, path->c_str(), 0)); }};
}

const bool kAdded = [] {
    static const Sample samples[] = {
        {"open_jpeg_24mp", FIF_JPEG, JPEG_QUALITYGOOD, PhotoSize::k24Mp},
        {"open_jpeg_1mp", FIF_JPEG, JPEG_QUALITYGOOD, PhotoSize::k1Mp},
        {"open_png_1mp", FIF_PNG, PNG_DEFAULT, PhotoSize::k1Mp},
    };
    for (const Sample& sample : samples)
        peerbench::Compare(sample.name, OursOpening(sample), LibraryLoading(sample),
                           peerbench::Rounds(sample.size));
    return true;
}();

}  // namespace
