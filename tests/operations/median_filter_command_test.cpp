#include "operations/median_filter_command.h"

#include "operations/message_only_check.h"

namespace {

// Left for students. Every test of this command is named MedianFilter…, so that
// `ctest -R MedianFilter` runs them all; replace this one with the command's own
// tests when writing it (docs/adding-a-command.md).
TEST(MedianFilterCommand, OnlySaysItIsUnfinished)
{
    test_support::ExpectOnlyTheMessage(operations::mniMediumFltClick,
                                       {QStringLiteral("未实现，请自行完成"),
                                        QStringLiteral("UNFINISHED"), platform::MessageIcon::kWarning});
}

}  // namespace
