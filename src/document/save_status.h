#pragma once

namespace document {

// How a save ended. The command tells the user which refusal happened, so a
// file that was not written is never mistaken for one that was.
enum class SaveStatus {
    Saved,
    NoImage,        // nothing held
    UnknownFormat,  // the name's extension names no format the library knows
    CannotHold,     // the format cannot write this image's type or depth
    WriteFailed,    // the library or the system failed the write; any file kept as it was
};

}  // namespace document
