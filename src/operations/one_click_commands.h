#pragma once

#include "document/document_window.h"
#include "platform/user_dialogs.h"

#include <cstdint>
#include <optional>

namespace operations {

// The menu items served by mnuFlipHorzClick; each item carries its own as
// the menu action's data.
enum class OneClickCommand {
    mnuFlipHorz,
    mnuFlipVert,
    mnuTo4Bits,
    mnuTo8Bits,
    mnuTo16Bits555,
    mnuTo16Bits565,
    mnuTo24Bits,
    mnuTo32Bits,
    mnuDither,
    mnuQuantize,
    mnuGrayScale,
    mnuClockwise,
    mniCustomizedBinarize,
    mnuAntiClockwise,
};

// Runs the operation of `command` (nothing for nullopt: any other sender,
// such as the "图像简单处理" submenu opening), then always repaints and shows
// the bit depth in panel 2. Refusals by the library leave the image as it
// was without a word.
void mnuFlipHorzClick(DocumentWindow& window, std::optional<OneClickCommand> command);

// The threshold prompt: nullopt when cancelled, the typed integer whatever
// its size, or -1 for text that is not an integer.
std::optional<std::int32_t> InputThreshold(platform::UserDialogs& dialogs);

// "图像反色": inverts the image and repaints; the status bar stays.
void mnuInvertClick(DocumentWindow& window);

}  // namespace operations
