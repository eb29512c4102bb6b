#pragma once

#include "document/document_window.h"

namespace operations {

// "高斯噪声" (Gaussian noise: normally distributed noise added to the
// pixels) is left as an exercise for students. Until it is
// written it shows the unfinished notice and changes nothing;
// docs/adding-a-command.md walks through writing it.
void mniGaussianNoiseClick(DocumentWindow& window);

}  // namespace operations
