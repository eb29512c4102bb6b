// The teachers' checker itself: it accepts correct solutions, whatever their
// reasonable choices, and names the property and a pixel for each fault.
#include "exercises/exercise_properties.h"
#include "exercises/reference_solutions.h"
#include "operations/guide/sample_mean_filter.h"

#include "document/free_win_bitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using exercise_check::NoiseFault;

// Wraps the reference noise command with the chosen fault into the NoiseCommand shape the checker
// takes.
exercise_check::NoiseCommand Noise(NoiseFault fault)
{
    return [fault](DocumentWindow& window, platform::RandomSource& random) {
        exercise_check::ReferenceGaussianNoise(window, random, fault);
    };
}

// One finding per line; an empty string means the checker accepted the command, and on failure the
// text shows every finding.
std::string Joined(const std::vector<std::string>& findings)
{
    std::string all;
    for (const std::string& f : findings) all += f + "\n";
    return all;
}

TEST(ExerciseChecker, AcceptsCorrectSolutionsWhateverTheirChoices)
{
    // The guide's mean filter averages only the inside at the border; the
    // median replicates the edge; the noise takes sigma or the variance.
    EXPECT_EQ(Joined(exercise_check::CheckMeanFilter(guide_sample::mniAverageFltClick)), "");
    EXPECT_EQ(Joined(exercise_check::CheckMedianFilter(exercise_check::ReferenceMedianFilter)), "");
    EXPECT_EQ(Joined(exercise_check::CheckGaussianNoise(Noise(NoiseFault::kNone))), "");
    EXPECT_EQ(Joined(exercise_check::CheckGaussianNoise(Noise(NoiseFault::kAsksForTheVariance))), "");
}

TEST(ExerciseChecker, NamesThePropertyAndAPixelOfEachFault)
{
    // Repaints without touching the pixels or showing a message, so the generation stays unchanged
    // but Unfinished finds no message and returns nothing; the command then fails the pixel
    // properties instead.
    const exercise_check::Command nothing = [](DocumentWindow& window) { window.RequestRepaint(); };
    const exercise_check::Command meanTo32 = [](DocumentWindow& window) {
        guide_sample::mniAverageFltClick(window);
        // After a correct filter the result becomes 32 bits; ConstantImagesStay checks kind only
        // for the flat colour picture, so the expected first finding is that picture's kind check.
        window.Bitmap().ConvertTo32Bits();
    };
    // Expected pixels follow from the scan order of EveryPixel, top row first: for the mean run on
    // the impulses, (2, 2) is the first pixel whose window holds the 250, and (250 + 8 x 50) / 9 =
    // 72.
    const struct {
        const char* name;
        std::vector<std::string> findings;
        std::string property, pixel;
    } cases[] = {
        {"mean that changes nothing", exercise_check::CheckMeanFilter(nothing),
         "interior pixels are the rounded 3x3 average (within 1): in a varied grey image, ",
         "pixel (2, 1) became 155"},
        {"mean that ends in 32 bits", exercise_check::CheckMeanFilter(meanTo32),
         "size and kind of image kept: a flat colour image", "pixel (0, 0)"},
        {"median that changes nothing", exercise_check::CheckMedianFilter(nothing),
         "an isolated impulse removed: in a flat image with two impulses, ", "pixel (3, 3) became 250"},
        {"mean instead of median", exercise_check::CheckMedianFilter(guide_sample::mniAverageFltClick),
         "an isolated impulse removed: in a flat image with two impulses, ", "pixel (2, 2) became 72"},
        {"noise wrapping round", exercise_check::CheckGaussianNoise(Noise(NoiseFault::kWrapsRound)),
         "values clipped to 0...255: in a black image, ", "pixel (0, 0) became ("},
        {"noise from its own seed", exercise_check::CheckGaussianNoise(Noise(NoiseFault::kOwnFixedSeed)),
         "two runs differ: ", "pixel (0, 0)"},
        {"noise with a shifted mean",
         exercise_check::CheckGaussianNoise(Noise(NoiseFault::kShiftsTheMean)),
         "mean shift under 1 level: ", "pixel (0, 0)"},
        {"noise half as strong",
         exercise_check::CheckGaussianNoise(Noise(NoiseFault::kHalfTheDeviation)),
         "standard deviation within 15% of 20", "pixel (0, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT ends the whole test, so the indexing below never reads an empty list.
        ASSERT_FALSE(c.findings.empty());
        // The fault's own property comes first, with the pixel to look at.
        EXPECT_EQ(c.findings[0].rfind(c.property, 0), 0u) << Joined(c.findings);
        EXPECT_NE(c.findings[0].find(c.pixel), std::string::npos) << Joined(c.findings);
    }
}

TEST(ExerciseChecker, CallsACommandThatOnlyAnswersWithAMessageUnfinished)
{
    const exercise_check::Command notice = [](DocumentWindow& window) {
        window.Dialogs().Message(QStringLiteral("还没写"), QStringLiteral("TODO"),
                                 platform::MessageIcon::kWarning);
    };
    // The noise command is adapted by ignoring the generator; each check must stop after its first
    // run.
    const std::vector<std::vector<std::string>> all = {
        exercise_check::CheckMeanFilter(notice),
        exercise_check::CheckMedianFilter(notice),
        exercise_check::CheckGaussianNoise(
            [&](DocumentWindow& w, platform::RandomSource&) { notice(w); }),
    };
    for (const auto& findings : all) {
        // Exactly one line, because a stub ends each check before any property is tried.
        ASSERT_EQ(findings.size(), 1u) << Joined(findings);
        EXPECT_EQ(findings[0],
                  "unfinished: the command answered \"还没写\" (caption \"TODO\") and left the image as "
                  "it was");
    }
}

}  // namespace
