/*
 * Tests the handling of the colon-separated glibc tunables string. TunablesWithHugePages appends
 * glibc.malloc.hugetlb=1 to the current string, or gives no value when the user has already named
 * that tunable with any value or none. HugePagesSetting picks out the hugetlb entry itself. Both
 * match whole tunable names only.
 */
#include "platform/huge_pages.h"

#include <gtest/gtest.h>

namespace {

using platform::TunablesWithHugePages;

TEST(HugePages, AddsTheSettingToWhatTheEnvironmentHolds)
{
    struct Case {
        const char* current;
        const char* expected;  // null: left as it is
    };
    // An unset and an empty string both give the setting alone, with no leading colon; otherwise
    // it is appended after a colon.
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2:glibc.pthread.rseq=0",
         "glibc.malloc.arena_max=2:glibc.pthread.rseq=0:glibc.malloc.hugetlb=1"},
        // The user's own choice, on or off, wherever it stands.
        {"glibc.malloc.hugetlb=0", nullptr},
        {"glibc.malloc.hugetlb=2", nullptr},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", nullptr},
        {"glibc.malloc.hugetlb", nullptr},
        // Names that only begin alike are other tunables.
        {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
        {"xglibc.malloc.hugetlb=0", "xglibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current ? c.current : "(unset)");
        // No value here means the string is to be left as it is.
        const std::optional<std::string> result = TunablesWithHugePages(c.current);
        if (c.expected) {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, c.expected);
        } else {
            EXPECT_FALSE(result);
        }
    }
}

TEST(HugePages, TheSettingAHelperFollowsIsTheProgramsOwn)
{
    struct Case {
        const char* current;
        const char* expected;  // null: none
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {"glibc.malloc.arena_max=2", nullptr},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1:glibc.pthread.rseq=0",
         "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlbx=1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current ? c.current : "(unset)");
        const std::optional<std::string> setting = platform::HugePagesSetting(c.current);
        // A missing entry gives no value rather than an empty string; a name that only begins the
        // same, such as hugetlbx, counts as missing.
        EXPECT_EQ(setting.has_value(), c.expected != nullptr);
        if (setting && c.expected) EXPECT_EQ(*setting, c.expected);
    }
}

}  // namespace
