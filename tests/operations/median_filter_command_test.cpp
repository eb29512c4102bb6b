#include "operations/median_filter_command.h"

#include "operations/unfinished_check.h"

namespace {

// Left for students: replace this test with the command's own tests when
// writing it (docs/adding-a-command.md).
TEST(MedianFilterCommand, OnlySaysItIsUnfinished)
{
    test_support::ExpectOnlyTheUnfinishedNotice(operations::mniMediumFltClick);
}

}  // namespace
