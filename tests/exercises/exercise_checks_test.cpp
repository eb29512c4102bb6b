// The teachers' checker: the three exercise commands as the menu calls them,
// against the properties every correct solution has. Registered only in a
// tree configured with DIPBENCH_EXERCISE_CHECKS=ON and labelled
// "exercises": `ctest -L exercises` (README, "Grading the exercises").
#include "exercises/exercise_properties.h"
#include "operations/gaussian_noise_command.h"
#include "operations/mean_filter_command.h"
#include "operations/median_filter_command.h"

#include <gtest/gtest.h>

namespace {

void ExpectNoFindings(const std::vector<std::string>& findings)
{
    for (const std::string& finding : findings) ADD_FAILURE() << finding;
}

TEST(ExerciseCheck, MeanFilter)
{
    ExpectNoFindings(exercise_check::CheckMeanFilter(operations::mniAverageFltClick));
}

TEST(ExerciseCheck, MedianFilter)
{
    ExpectNoFindings(exercise_check::CheckMedianFilter(operations::mniMediumFltClick));
}

TEST(ExerciseCheck, GaussianNoise)
{
    ExpectNoFindings(exercise_check::CheckGaussianNoise(operations::mniGaussianNoiseClick));
}

}  // namespace
