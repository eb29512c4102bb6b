#pragma once

namespace document {

// The outcome of identifying and decoding one image file.
enum class LoadStatus {
    kLoaded,
    kUnreadable,     // missing, a folder, or no permission to read it
    kNotIdentified,  // neither the contents nor the extension name a format
    kNotReadable,    // the format is known but the library cannot read it
    kDamaged,        // identified, but the decoder gave no image
    kTooLarge,       // its pixels would take more memory than the program allows
    // The decoder's own verdicts end here; what follows only the program
    // itself can say.
    kTimedOut,   // the decoder took longer than its time limit
    kNoProcess,  // no decoder could be started: the system has no room for another process
    kNoMemory,   // no decoder could be started: the system is out of memory
    kNoDecoder,  // no decoder could be started: it is missing or cannot run
};

}  // namespace document
