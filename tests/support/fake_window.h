#pragma once

#include "document/document_window.h"
#include "document/free_win_bitmap.h"
#include "support/recording_dialogs.h"

#include <array>

namespace test_support {

// A DocumentWindow without widgets: keeps the panel texts and menu state,
// counts repaints and busy periods, and records dialogs.
class FakeWindow final : public DocumentWindow {
public:
    FakeWindow();

    TFreeWinBitmap& Bitmap() override { return bitmap; }
    void SetPanelText(int panel, const QString& text) override { panels.at(panel) = text; }
    void SetImageMenuEnabled(bool enabled) override { imageMenuEnabled = enabled; }
    void RequestRepaint() override { ++repaints; }
    platform::UserDialogs& Dialogs() override { return dialogs; }
    void SetBusy(bool busy) override;

    TFreeWinBitmap bitmap;
    RecordingDialogs dialogs;
    std::array<QString, 3> panels;
    bool imageMenuEnabled = false;
    int repaints = 0;
    int busyDepth = 0;
    int busyPeriods = 0;
};

}  // namespace test_support
