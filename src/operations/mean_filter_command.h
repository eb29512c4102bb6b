#pragma once

#include "document/document_window.h"

namespace operations {

// "均值滤波" (mean filter: each pixel becomes the mean of its
// neighbourhood) is left as an exercise for students. Until it is
// written it shows the unfinished notice and changes nothing;
// docs/adding-a-command.md walks through writing it.
void mniAverageFltClick(DocumentWindow& window);

}  // namespace operations
