#pragma once

// What the program and its decode helper agree on. The helper is started as
//   dipbench-decode file   FLAG MEMORY_BYTES CPU_SECONDS NAME
//   dipbench-decode memory FLAG MEMORY_BYTES CPU_SECONDS
// with the open input on descriptor 0 (the file itself, or a memory file
// holding the encoded bytes) and an empty memory file on descriptor 1, into
// which it writes the decoded bitmap (bitmap_wire.h). NAME only serves to
// identify the format by extension. Its exit code is kExitStatusBase plus the
// LoadStatus; any other end is a failed decode.
//
// Descriptor kShapeFd, when open, is the write end of a pipe on which the
// helper may announce the decoded bitmap's shape (BitmapShape, one
// kShapeMessageSize message) before it decodes the pixels. The program may
// allocate the bitmap meanwhile; the result alone decides what it gets.
namespace isolation {

inline constexpr int kShapeFd = 3;
inline constexpr char kFileMode[] = "file";
inline constexpr char kMemoryMode[] = "memory";
inline constexpr int kExitStatusBase = 20;

}  // namespace isolation
