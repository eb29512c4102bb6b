#pragma once

#include "document/document_window.h"

namespace document {

// The clear command (menu "清除图像"; tool button btnClear clicks the menu
// item). Asks nothing: releases the image and its display copy, repaints,
// empties status panels 0-2, disables the Image menu and withdraws the
// captured histogram. The other captured facts keep their values.
void mnuClearClick(DocumentWindow& window);

}  // namespace document
