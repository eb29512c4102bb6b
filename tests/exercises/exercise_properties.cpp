/*
 * Checks exercise commands by properties any correct solution has, rather than against one fixed
 * answer. Each check builds small synthetic Pictures, runs the command on a fresh fake window
 * through Run, then tests the result with Kept (size and pixel kind) and EveryPixel (a per-pixel
 * rule against the source colours), collecting one line per failing property. A check first runs
 * the command once and returns only the Unfinished line if the command merely showed a message, so
 * no property findings are reported for a stub. The pictures' colour functions are the ground
 * truth: rules recompute expected values from them, never from the result.
 */
#include "exercises/exercise_properties.h"

#include "document/free_win_bitmap.h"
#include "support/fake_window.h"
#include "support/test_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>

namespace exercise_check {

namespace {

using pixels::BitmapPtr;
using test_support::FakeWindow;
using Colour = std::array<int, 3>;  // red, green, blue
using ColourFn = std::function<Colour(unsigned x, unsigned y)>;

// A finding stops a property at its first wrong pixel: one line is enough
// to show the student where to look.
using Failures = std::vector<std::string>;

// With grey set and all three channels equal, a single level is printed, e.g. 155; otherwise the
// triple, so a grey picture whose channels came apart still shows all three.
std::string Describe(const Colour& c, bool grey)
{
    std::ostringstream text;
    if (grey && c[0] == c[1] && c[1] == c[2])
        text << c[0];
    else
        text << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return text.str();
}

std::string At(unsigned x, unsigned y)
{
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// A test picture: 8-bit grey (R = G = B) or 24-bit colour, top row first.
struct Picture {
    const char* name;
    unsigned width, height;
    bool grey;
    ColourFn colour;

    // Grey pictures take the red channel of the colour function as their 8-bit level, so their
    // colour functions must return equal channels; colour pictures become 24-bit. The casts to
    // uint8_t would wrap any level outside 0..255.
    BitmapPtr Make() const
    {
        if (grey)
            return test_support::MakeGrey8(
                width, height, [this](unsigned x, unsigned y) { return std::uint8_t(colour(x, y)[0]); });
        return test_support::MakeColour(width, height, 24, [this](unsigned x, unsigned y) {
            const Colour c = colour(x, y);
            return test_support::Rgb(std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]));
        });
    }
};

Colour Read(FIBITMAP* dib, unsigned x, unsigned y)
{
    const RGBQUAD q = test_support::PixelAt(dib, x, y);
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// Levels that look random but repeat on every run, so a verdict does too.
int Scrambled(unsigned x, unsigned y, unsigned channel)
{
    // Coordinates and channel are mixed with fixed multipliers and xor shifts in 32-bit unsigned
    // arithmetic, where overflow wraps by definition; the remainder by 256 keeps the level in
    // 0..255. Using channel + 1 keeps channel 0 from dropping out of the mix.
    std::uint32_t v = x * 73856093u ^ y * 19349663u ^ (channel + 1) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return int(v % 256);
}

Picture Flat(const char* name, unsigned width, unsigned height, bool grey, Colour colour)
{
    // The colour is captured by value, so the Picture does not depend on the caller's variable
    // after it returns.
    return {name, width, height, grey, [colour](unsigned, unsigned) { return colour; }};
}

Picture Busy(bool grey)
{
    // 12 by 9 leaves a 10 by 7 interior for the 3x3 rules. The grey version uses channel 0 only,
    // so it shares its levels with the colour version's red channel.
    return {grey ? "a varied grey image" : "a varied colour image", 12, 9, grey,
            [grey](unsigned x, unsigned y) {
                const int level = Scrambled(x, y, 0);
                return grey ? Colour{level, level, level}
                            : Colour{level, Scrambled(x, y, 1), Scrambled(x, y, 2)};
            }};
}

// The command run on a fresh window holding `picture`, every prompt
// answered with `answer`.
struct Outcome {
    // Held by pointer, so returning an Outcome from Run moves only the pointer and the window
    // keeps its address.
    std::unique_ptr<FakeWindow> window = std::make_unique<FakeWindow>();
    // Read right after the picture is loaded, so Unfinished can tell whether the command went on
    // to replace or write the pixels.
    std::uint64_t generationBefore = 0;
    FIBITMAP* Result() const { return window->bitmap.Dib(); }
};

Outcome Run(const Command& command, const Picture& picture, const QString& answer)
{
    Outcome outcome;
    outcome.window->bitmap.Replace(picture.Make());
    outcome.generationBefore = outcome.window->bitmap.Generation();
    // Eight identical answers are queued so that a command asking up to eight prompts still gets
    // an answer for each.
    for (int i = 0; i < 8; ++i) outcome.window->dialogs.AnswerPrompt(answer);
    command(*outcome.window);
    return outcome;
}

// A command that only answers with a message has not been written yet.
std::string Unfinished(const Outcome& outcome)
{
    const auto& messages = outcome.window->dialogs.messages;
    // A change of generation counts as work done even when messages were shown, and a command that
    // shows no message is never called unfinished, whatever it did to the image. Only the first
    // message is quoted.
    if (messages.empty() || outcome.window->bitmap.Generation() != outcome.generationBefore) return {};
    return "unfinished: the command answered \"" + messages[0].text.toStdString() + "\" (caption \"" +
           messages[0].caption.toStdString() + "\") and left the image as it was";
}

// Size, and with `kind` also still a 24-bit standard bitmap.
bool Kept(const Outcome& outcome, const Picture& picture, bool kind, Failures& failures)
{
    // Only the first problem is reported: a missing image, then a changed size, then, when kind is
    // asked for, anything other than a 24-bit standard bitmap. Callers ask for kind only with
    // colour pictures, so a grey picture's result may have any depth. False tells the caller to
    // skip the pixel rules, which would misread or overrun the result.
    const std::string property = kind ? "size and kind of image kept" : "size of image kept";
    FIBITMAP* result = outcome.Result();
    if (!result) {
        failures.push_back(property + ": " + picture.name + " was lost, pixel (0, 0) has no value");
        return false;
    }
    const unsigned width = FreeImage_GetWidth(result), height = FreeImage_GetHeight(result);
    if (width != picture.width || height != picture.height) {
        failures.push_back(property + ": " + picture.name + " of " + std::to_string(picture.width) +
                           "x" + std::to_string(picture.height) + " became " + std::to_string(width) +
                           "x" + std::to_string(height) + ", so pixel (" +
                           std::to_string(picture.width - 1) + ", " +
                           std::to_string(picture.height - 1) + ") moved");
        return false;
    }
    if (kind && (FreeImage_GetImageType(result) != FIT_BITMAP || FreeImage_GetBPP(result) != 24)) {
        failures.push_back(property + ": " + picture.name + " of 24 bits per pixel became " +
                           std::to_string(FreeImage_GetBPP(result)) + " bits (type " +
                           std::to_string(int(FreeImage_GetImageType(result))) + ") at pixel (0, 0)");
        return false;
    }
    return true;
}

// Every pixel of the result against `expected`, which may refuse a pixel
// by returning a reason; the first refused pixel is the finding.
using PixelRule =
    std::function<std::string(unsigned x, unsigned y, const Colour& before, const Colour& after)>;

void EveryPixel(const Outcome& outcome, const Picture& picture, bool interiorOnly,
                const std::string& property, const PixelRule& rule, Failures& failures)
{
    // With interiorOnly, edge is 1 and the loops run from 1 while x + 1 < width, e.g. columns 1 to
    // 10 of a 12-wide picture; the sum form avoids computing width - 1 in unsigned arithmetic.
    const unsigned edge = interiorOnly ? 1 : 0;
    for (unsigned y = edge; y + edge < picture.height; ++y)
        for (unsigned x = edge; x + edge < picture.width; ++x) {
            const Colour after = Read(outcome.Result(), x, y);
            // The rule gets the source colour from the picture's function, not from the bitmap,
            // because the command may have replaced or overwritten the bitmap.
            const std::string reason = rule(x, y, picture.colour(x, y), after);
            if (!reason.empty()) {
                failures.push_back(property + ": in " + picture.name + ", " + At(x, y) + " became " +
                                   Describe(after, picture.grey) + ", " + reason);
                // Returning here ends only this property; the other properties still add their own
                // findings.
                return;
            }
        }
}

void ConstantImagesStay(const Command& command, Failures& failures)
{
    for (const Picture& picture : {Flat("a flat grey image", 7, 5, true, {100, 100, 100}),
                                   Flat("a flat colour image", 7, 5, false, {10, 120, 230})}) {
        // "3" only matters if the command asks for a kernel size.
        const Outcome outcome = Run(command, picture, QStringLiteral("3"));
        const std::string property = "constant images unchanged";
        if (!Kept(outcome, picture, !picture.grey, failures)) continue;
        EveryPixel(
            outcome, picture, false, property,
            [&](unsigned, unsigned, const Colour& before, const Colour& after) {
                // Exact equality holds for any border rule that averages or picks from a constant
                // neighbourhood, so the border is checked too.
                return after == before ? std::string() : "was " + Describe(before, picture.grey);
            },
            failures);
    }
}

// The 3x3 neighbourhood of an interior pixel, one channel.
std::array<int, 9> Neighbours(const Picture& picture, unsigned x, unsigned y, unsigned channel)
{
    std::array<int, 9> values{};
    // i % 3 is the column offset and i / 3 the row offset: i = 0 is (x - 1, y - 1), i = 4 the
    // pixel itself, i = 8 is (x + 1, y + 1). x and y must be interior, since x - 1 at 0 would wrap
    // in unsigned arithmetic.
    for (unsigned i = 0; i < 9; ++i) values[i] = picture.colour(x - 1 + i % 3, y - 1 + i / 3)[channel];
    return values;
}

}  // namespace

std::vector<std::string> CheckMeanFilter(const Command& command)
{
    Failures failures;
    // This first run on the varied grey picture only detects a stub; its outcome is discarded.
    if (std::string unfinished = Unfinished(Run(command, Busy(true), QStringLiteral("3")));
        !unfinished.empty())
        return {unfinished};
    ConstantImagesStay(command, failures);
    for (const Picture& picture : {Busy(true), Busy(false)}) {
        const Outcome outcome = Run(command, picture, QStringLiteral("3"));
        const std::string property = "interior pixels are the rounded 3x3 average (within 1)";
        if (!Kept(outcome, picture, !picture.grey, failures)) continue;
        EveryPixel(
            outcome, picture, true, property,
            [&](unsigned x, unsigned y, const Colour&, const Colour& after) {
                Colour mean{};
                for (unsigned c = 0; c < 3; ++c) {
                    const std::array<int, 9> n = Neighbours(picture, x, y, c);
                    int sum = 0;
                    for (int v : n) sum += v;
                    // Adding 4 before dividing by 9 rounds to nearest: a sum of 13 gives 17 / 9 =
                    // 1, a sum of 14 gives 18 / 9 = 2. The one-level tolerance below also admits
                    // solutions that truncate instead.
                    mean[c] = (sum + 4) / 9;
                }
                for (unsigned c = 0; c < 3; ++c)
                    if (std::abs(after[c] - mean[c]) > 1)
                        return "the average of its 3x3 neighbourhood is " + Describe(mean, picture.grey);
                return std::string();
            },
            failures);
    }
    return failures;
}

std::vector<std::string> CheckMedianFilter(const Command& command)
{
    Failures failures;
    if (std::string unfinished = Unfinished(Run(command, Busy(true), QStringLiteral("3")));
        !unfinished.empty())
        return {unfinished};
    ConstantImagesStay(command, failures);

    // One bright and one dark impulse, far from each other and the border.
    const Picture impulses{"a flat image with two impulses", 11, 7, true, [](unsigned x, unsigned y) {
                               // The impulses at (3, 3) and (7, 3) are four columns apart, so no
                               // 3x3 window holds both; each window has at most one outlier among
                               // eight 50s, and its median is 50.
                               const int level = x == 3 && y == 3 ? 250 : x == 7 && y == 3 ? 0 : 50;
                               return Colour{level, level, level};
                           }};
    const Outcome removed = Run(command, impulses, QStringLiteral("3"));
    // Kept without kind, so a median that changes the depth of the grey image can still pass here.
    if (Kept(removed, impulses, false, failures))
        EveryPixel(
            removed, impulses, false, "an isolated impulse removed",
            [](unsigned, unsigned, const Colour&, const Colour& after) {
                return after == Colour{50, 50, 50} ? std::string() : "expected 50, the level around it";
            },
            failures);

    const Picture steps[] = {
        {"an image with a vertical step edge", 10, 6, true,
         [](unsigned x, unsigned) {
             // With the split at column 5 of 10, every interior 3x3 window has at least six of its
             // nine values on the pixel's own side, so the median is the pixel's own level. The
             // horizontal step below works the same way per channel.
             return x < 5 ? Colour{30, 30, 30} : Colour{200, 200, 200};
         }},
        {"an image with a horizontal step edge", 6, 10, false,
         [](unsigned, unsigned y) {
             return y < 4 ? Colour{200, 10, 90} : Colour{20, 180, 60};
         }},
    };
    for (const Picture& picture : steps) {
        const Outcome outcome = Run(command, picture, QStringLiteral("3"));
        if (!Kept(outcome, picture, false, failures)) continue;
        EveryPixel(
            outcome, picture, true, "a straight step edge kept in the interior",
            [&](unsigned, unsigned, const Colour& before, const Colour& after) {
                return after == before ? std::string() : "was " + Describe(before, picture.grey);
            },
            failures);
    }

    for (const Picture& picture : {Busy(true), Busy(false)}) {
        const Outcome outcome = Run(command, picture, QStringLiteral("3"));
        // A median of nine values is always one of them, channel by channel, while a mean
        // generally is not, so this catches averaging even where the levels lie close together.
        const std::string property = "every interior result is one of its nine neighbours";
        if (!Kept(outcome, picture, false, failures)) continue;
        EveryPixel(
            outcome, picture, true, property,
            [&](unsigned x, unsigned y, const Colour&, const Colour& after) {
                for (unsigned c = 0; c < 3; ++c) {
                    const std::array<int, 9> n = Neighbours(picture, x, y, c);
                    if (std::find(n.begin(), n.end(), after[c]) == n.end()) {
                        std::string list;
                        // The nine levels are listed in row order, top-left first.
                        for (int v : n) list += (list.empty() ? "" : " ") + std::to_string(v);
                        return "not among its neighbourhood's levels " + list;
                    }
                }
                return std::string();
            },
            failures);
    }
    return failures;
}

std::vector<std::string> CheckGaussianNoise(const NoiseCommand& noise)
{
    Failures failures;
    // A fixed seed makes the noise, and so every verdict, repeat on each run. The same source
    // carries on into the second run below, so a command that uses it draws different numbers
    // there.
    platform::RandomSource random(20261213);
    const Command command = [&](DocumentWindow& window) { noise(window, random); };
    const QString answer = QStringLiteral("20");

    // Though mid-grey, it is built as a colour picture so the 24-bit kind check applies and all
    // three channels carry noise; 256 by 256 gives 196608 samples for the statistics.
    const Picture grey = Flat("a mid-grey image", 256, 256, false, {128, 128, 128});
    const Outcome first = Run(command, grey, answer);
    if (std::string unfinished = Unfinished(first); !unfinished.empty()) return {unfinished};
    // Without an image of the right size the statistics below cannot be read, so no other property
    // is tried.
    if (!Kept(first, grey, true, failures)) return failures;

    // Every sample of the three channels counts.
    double sum = 0.0, squares = 0.0;
    for (unsigned y = 0; y < grey.height; ++y)
        for (unsigned x = 0; x < grey.width; ++x)
            for (int v : Read(first.Result(), x, y)) {
                sum += v;
                squares += double(v) * v;
            }
    const double n = 3.0 * grey.width * grey.height;
    const double mean = sum / n;
    // The variance is the mean of squares minus the squared mean; max with 0 keeps a tiny negative
    // from rounding out of the square root.
    const double deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
    const std::string example =
        "e.g. " + At(0, 0) + " became " + Describe(Read(first.Result(), 0, 0), false);
    // Noise of 20 around 128 almost never reaches 0 or 255, so clipping hardly moves the mean and
    // it should stay within one level of 128.
    if (std::abs(mean - 128.0) >= 1.0) {
        failures.push_back("mean shift under 1 level: the noisy mid-grey (128) image has mean " +
                           std::to_string(mean) + "; " + example);
    }
    // The accepted band is 17 to 23 when the prompt is read as sigma, or about 3.80 to 5.14 when a
    // solution took 20 as the variance.
    const bool sigma20 = std::abs(deviation - 20.0) <= 0.15 * 20.0;
    const bool variance20 = std::abs(deviation - std::sqrt(20.0)) <= 0.15 * std::sqrt(20.0);
    if (!sigma20 && !variance20) {
        failures.push_back(
            "standard deviation within 15% of 20 (or of sqrt(20) = 4.47 for a variance): it is " +
            std::to_string(deviation) + "; " + example);
    }

    const Outcome second = Run(command, grey, answer);
    if (Kept(second, grey, true, failures)) {
        bool differ = false;
        // Both loops stop at the first pixel that differs.
        for (unsigned y = 0; y < grey.height && !differ; ++y)
            for (unsigned x = 0; x < grey.width && !differ; ++x)
                differ = Read(first.Result(), x, y) != Read(second.Result(), x, y);
        if (!differ)
            failures.push_back("two runs differ: both runs gave the same picture, " + example +
                               " both times (is the generator passed in used?)");
    }

    // Half of the noise pushes black below 0 and white above 255: clipped,
    // those samples stay at the end of the range; wrapped round, they land
    // at the other end.
    for (const Picture& picture : {Flat("a black image", 64, 64, false, {0, 0, 0}),
                                   Flat("a white image", 64, 64, false, {255, 255, 255})}) {
        const Outcome outcome = Run(command, picture, answer);
        if (!Kept(outcome, picture, true, failures)) continue;
        // A flat picture has the same level in every channel of every pixel, so pixel (0, 0) gives
        // the end of the range to compare against.
        const int end = picture.colour(0, 0)[0];
        EveryPixel(
            outcome, picture, false, "values clipped to 0...255",
            [&](unsigned, unsigned, const Colour&, const Colour& after) {
                // A clipped sample stays within a few sigma of its end, while a wrapped one, e.g.
                // -5 stored as 251, lies more than 127 away from 0 and is flagged.
                for (int v : after)
                    if (std::abs(v - end) > 127)
                        return "too far from " + std::to_string(end) +
                               " for noise of that size: the sum wrapped round instead of clipping";
                return std::string();
            },
            failures);
    }
    return failures;
}

}  // namespace exercise_check
