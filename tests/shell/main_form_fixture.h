/*
 * Builds a main window that talks to recorded, scripted dialogs, plus a temporary folder for its
 * files. Tests reach actions by object name, and open a file by queuing the file dialog's answer
 * before triggering the open item. The window is handed the dialogs' address, so members are built
 * in declaration order with the dialogs before the window.
 */
#pragma once

#include "shell/main_form.h"

#include "support/in_process_decoding.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QAction>

#include <string>

// The main window with scripted dialogs, and a folder for its files.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() : window(&dialogs) {}

    QAction* Action(const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); }
    bool ImageMenuEnabled() { return Action("mnuImage")->isEnabled(); }

    void OpenFile(const std::string& path)
    {
        dialogs.AnswerFileDialog(QString::fromStdString(path));
        Action("mnuFileOpen")->trigger();
    }

    std::string WritePicture(unsigned w, unsigned h, unsigned bpp, const std::string& name)
    {
        auto dib =
            bpp <= 8
                ? test_support::MakeGrey8(w, h, [](unsigned x, unsigned) { return std::uint8_t(x); })
                : test_support::MakeColour(
                      w, h, bpp, [](unsigned, unsigned) { return test_support::Rgb(9, 8, 7); });
        // At 0.0254 metres an inch, 2835 and 11811 dots per metre round to the 72 and 300 per inch
        // that the open tests read back.
        FreeImage_SetDotsPerMeterX(dib.get(), 2835);
        FreeImage_SetDotsPerMeterY(dib.get(), 11811);
        const std::string path = dir.File(name);
        EXPECT_TRUE(test_support::SaveAs(dib.get(), path));
        return path;
    }

    const test_support::InProcessDecoding decoding;
    test_support::RecordingDialogs dialogs;
    TFrm_Main window;
    test_support::TempDir dir;
};
