#pragma once

#include "document/document_window.h"

#include <cstddef>
#include <cstdint>

namespace guide_sample {

// One channel of a 3x3 mean filter. A sample's neighbours lie `step` bytes
// apart along a row and `pitch` bytes apart between rows; each output
// sample is the mean of its nine neighbourhood samples, the edge replicated
// beyond the border, rounded to the nearest level (halves up). `source` and
// `target` must not overlap.
void MeanFilter3x3(const std::uint8_t* source, std::uint8_t* target, unsigned width, unsigned height,
                   std::size_t pitch, unsigned step);

// "均值滤波" as a student might write it in place of mniAverageFltClick.
void mniAverageFltClick(DocumentWindow& window);

}  // namespace guide_sample
