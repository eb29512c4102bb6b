#pragma once

#include "document/document_window.h"

namespace operations {

// "大津法阈值": binarizes the image at the Otsu threshold of the histogram
// captured when the file was opened, shows the new bit depth in panel 2 and
// repaints. Asks nothing and shows no message.
void mniOtsuBinarizeClick(DocumentWindow& window);

}  // namespace operations
