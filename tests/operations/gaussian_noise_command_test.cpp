#include "operations/gaussian_noise_command.h"

#include "operations/unfinished_check.h"

namespace {

// Left for students: replace this test with the command's own tests when
// writing it (docs/adding-a-command.md).
TEST(GaussianNoiseCommand, OnlySaysItIsUnfinished)
{
    test_support::ExpectOnlyTheUnfinishedNotice(operations::mniGaussianNoiseClick);
}

}  // namespace
