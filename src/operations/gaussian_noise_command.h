#pragma once

#include "document/document_window.h"
#include "platform/random_source.h"

namespace operations {

// "高斯噪声" (Gaussian noise: normally distributed noise added to the
// pixels) is left as an exercise for students. Until it is
// written it shows the unfinished notice and changes nothing;
// docs/adding-a-command.md walks through writing it. `random` is the
// program's one generator (platform::ProgramRandom()), as for 椒盐噪声;
// tests pass a seeded one.
void mniGaussianNoiseClick(DocumentWindow& window, platform::RandomSource& random);

}  // namespace operations
