#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

// What every reader module (dipbench-read-*.so, loaded by the decode helper
// when FreeImage may not read an input) exports. Each module links one
// other library, so an input only pays for loading the one it needs.
extern "C" {

// Loads and sets up everything the reader will use (plug-ins, codec
// tables), with `memoryBytes` the helper's address-space cap. Runs before
// the sandbox; false when the reader cannot work here.
bool DipbenchPrepareReader(std::uint64_t memoryBytes);
using DipbenchPrepareReaderFunction = bool (*)(std::uint64_t);

// Decodes the whole encoded input into a standard FreeImage bitmap (8-bit
// grey, 24-bit, 32-bit with alpha; FIT_UINT16, FIT_RGB16, FIT_RGBA16 for
// deeper samples). Null when the input is damaged. Runs inside the sandbox,
// on this thread alone. There is no header-only load: the library's flags
// mean nothing to these readers.
FIBITMAP* DipbenchReadImage(const unsigned char* data, std::size_t size);
using DipbenchReadImageFunction = FIBITMAP* (*)(const unsigned char*, std::size_t);
}
