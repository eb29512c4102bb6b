#pragma once

#include "document/document_window.h"

namespace operations {

// "中值滤波" (median filter: each pixel becomes the median of its
// neighbourhood) is left as an exercise for students. Until it is
// written it shows the unfinished notice and changes nothing;
// docs/adding-a-command.md walks through writing it.
void mniMediumFltClick(DocumentWindow& window);

}  // namespace operations
