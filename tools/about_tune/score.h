#pragma once

#include "xm_module.h"

namespace tune {

// The About dialog's tune: a four-bar intro, then four patterns of melody
// over C-Am-F-G and Am-F-C-G that loop from the first of them for ever.
xm::Module ComposeTune();

}  // namespace tune
