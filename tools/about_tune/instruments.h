#pragma once

#include "xm_module.h"

#include <vector>

namespace tune {

// Instrument numbers as the patterns name them (1-based, as in the format).
enum Instrument : std::uint8_t {
    kLead = 1,
    kEcho,
    kBass,
    kArp,
    kPad,
    kKick,
    kSnare,
    kHat,
};

// The tune's instruments, every sample synthesized: pulse and triangle waves
// for the voices, a swept sine and shaped noise for the drums.
std::vector<xm::Instrument> MakeInstruments();

}  // namespace tune
