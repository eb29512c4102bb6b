#pragma once

#include "document/document_window.h"
#include "platform/random_source.h"

#include <functional>
#include <string>
#include <vector>

namespace exercise_check {

// An exercise command as the menu calls it. The Gaussian noise command also
// takes the program's generator; the checker passes a seeded one.
using Command = std::function<void(DocumentWindow&)>;
using NoiseCommand = std::function<void(DocumentWindow&, platform::RandomSource&)>;

// Properties that every correct solution has, whatever its reasonable
// choices (border rule, prompt wording, rounding, how palettes are handled).
// Each check runs the command on the fake window and returns what it found
// wrong, one line per failure naming the property and a pixel; empty when
// the command has them all. A command that answers with a message and
// leaves the image as it was gets a single "unfinished" line.
//
// Prompts are answered with "3" for the filters (a kernel size, should
// one be asked for) and with "20" for the noise.
std::vector<std::string> CheckMeanFilter(const Command& command);
std::vector<std::string> CheckMedianFilter(const Command& command);
std::vector<std::string> CheckGaussianNoise(const NoiseCommand& command);

}  // namespace exercise_check
