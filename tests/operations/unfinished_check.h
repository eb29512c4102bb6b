#pragma once

#include "support/fake_window.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

namespace test_support {

// A command left for students: it shows the unfinished notice and nothing
// else happens (no change, prompt, repaint, busy cursor or status text).
inline void ExpectOnlyTheUnfinishedNotice(void (*command)(DocumentWindow&))
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(
        MakeGrey8(6, 4, [](unsigned x, unsigned y) { return std::uint8_t(x * 40 + y); })));
    const pixels::BitmapPtr before(FreeImage_Clone(window.bitmap.Dib()));
    const std::uint64_t generation = window.bitmap.Generation();

    command(window);

    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, "未实现，请自行完成");
    EXPECT_EQ(window.dialogs.messages[0].caption, "UNFINISHED");
    EXPECT_EQ(window.dialogs.messages[0].icon, platform::MessageIcon::kWarning);
    EXPECT_TRUE(window.dialogs.prompts.empty());
    EXPECT_TRUE(SamePixels(window.bitmap.Dib(), before.get()));
    EXPECT_EQ(window.bitmap.Generation(), generation);
    EXPECT_EQ(window.repaints, 0);
    EXPECT_EQ(window.busyPeriods, 0);
    for (const QString& text : window.panels) {
        EXPECT_TRUE(text.isEmpty());
    }
}

}  // namespace test_support
