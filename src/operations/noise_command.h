#pragma once

#include "document/document_window.h"
#include "platform/random_source.h"

namespace operations {

// "椒盐噪声": asks for a density d in (0, 1] and writes floor(pixels × d)
// black or white pixels at random places (repeats allowed), turning the
// image into 24 bits at the first write. `random` is the program's one
// generator (platform::ProgramRandom()); tests pass a seeded one.
void mniSaltPepperClick(DocumentWindow& window, platform::RandomSource& random);

}  // namespace operations
