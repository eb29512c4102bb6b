#pragma once

namespace document {

// The outcome of identifying and decoding one image file.
enum class LoadStatus {
    Loaded,
    Unreadable,     // missing, a folder, or no permission to read it
    NotIdentified,  // neither the contents nor the extension name a format
    NotReadable,    // the format is known but the library cannot read it
    Damaged,        // identified, but the decoder gave no image
    TooLarge,       // its pixels would take more memory than the program allows
};

}  // namespace document
