#pragma once

#include "platform/user_dialogs.h"

#include <QString>

class TFreeWinBitmap;

// What a command needs of the main window: the image object, the status
// panels, the Image menu's enabled state, a repaint, the user's dialogs and
// a busy cursor. The window implements it; tests use a recording fake.
class DocumentWindow {
public:
    enum Panel { kLoadTimePanel = 0, kSizePanel = 1, kDepthPanel = 2 };

    virtual ~DocumentWindow() = default;

    virtual TFreeWinBitmap& Bitmap() = 0;
    virtual void SetPanelText(int panel, const QString& text) = 0;
    virtual void SetImageMenuEnabled(bool enabled) = 0;
    virtual void RequestRepaint() = 0;
    virtual platform::UserDialogs& Dialogs() = 0;
    virtual void SetBusy(bool busy) = 0;
};

// Shows the busy cursor for its lifetime.
class BusyCursor {
public:
    explicit BusyCursor(DocumentWindow& window) : window_(window) { window_.SetBusy(true); }
    ~BusyCursor() { window_.SetBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    DocumentWindow& window_;
};
