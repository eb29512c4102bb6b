/*
 * Nested SetBusy calls make one period: true, true, false, false gives busyPeriods 1.
 */
#include "support/fake_window.h"

namespace test_support {

FakeWindow::FakeWindow() : bitmap(FIT_BITMAP, 0, 0, 0) {}

void FakeWindow::SetBusy(bool busy)
{
    if (busy && busyDepth++ == 0) ++busyPeriods;
    if (!busy) --busyDepth;
}

}  // namespace test_support
