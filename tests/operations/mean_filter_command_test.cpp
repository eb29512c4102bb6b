#include "operations/mean_filter_command.h"

#include "operations/message_only_check.h"

namespace {

// Left for students. Every test of this command is named MeanFilter…, so that
// `ctest -R MeanFilter` runs them all; replace this one with the command's own
// tests when writing it (docs/adding-a-command.md).
TEST(MeanFilterCommand, OnlySaysItIsUnfinished)
{
    test_support::ExpectOnlyTheMessage(operations::mniAverageFltClick,
                                       {QStringLiteral("未实现，请自行完成"),
                                        QStringLiteral("UNFINISHED"), platform::MessageIcon::kWarning});
}

}  // namespace
