#pragma once

#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

// One way a user closes a dialog.
template <typename Dialog>
struct CloseWay {
    std::string name;
    std::function<void(Dialog&)> close;
};

// The ways every dialog with an OK button `btnOK` (shown as `okName`) is
// closed: the button clicked, Enter and Space on it, and the window
// system's close request, which is how the close box, the system menu's
// Close and Alt+F4 all reach the window.
template <typename Dialog>
std::vector<CloseWay<Dialog>> CloseWaysThroughOk(const std::string& okName)
{
    return {
        {okName + " clicked", [](Dialog& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }},
        {"Enter on " + okName,
         [](Dialog& d) {
             d.btnOK->setFocus();
             QTest::keyClick(d.btnOK, Qt::Key_Return);
         }},
        {"Space on " + okName,
         [](Dialog& d) {
             d.btnOK->setFocus();
             QTest::keyClick(d.btnOK, Qt::Key_Space);
         }},
        {"close request", [](Dialog& d) { d.windowHandle()->close(); }},
    };
}
