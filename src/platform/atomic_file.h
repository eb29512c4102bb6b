#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace platform {

// A file written in full or not at all. What is written goes to a new
// temporary file in the target's folder; Commit() flushes and syncs it and
// renames it over the target, so a failed or abandoned write never leaves
// the target half-written, and an existing target is untouched until the new
// content is safely on disk. Without a successful Commit() the temporary is
// removed and nothing new is left in the folder.
//
// A target that is a symbolic link is followed: the file the link names is
// replaced and the link stays. A replaced file keeps its permission bits
// (and, where the system allows, its owner and group); a new file gets the
// usual mode from the umask. A hard-linked target is replaced under this name
// only; its other names keep the old content.
//
// Our own rather than Qt's QSaveFile, which does the same in outline: that
// one words its refusals itself ("Filename refers to a directory") where the
// program has always shown the system's reason, and gives a file replaced by
// root to root.
class AtomicFile {
public:
    // Opens the temporary for `targetPath` (UTF-8). On failure Stream() is
    // null and Error() says why, as the open of the target itself would:
    // a missing folder, a folder without write permission, an existing
    // target without write permission or that is no regular file.
    explicit AtomicFile(const std::string& targetPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary, open for reading and writing from its start; null when
    // it could not be created or after Commit().
    std::FILE* Stream() const { return stream_; }

    // Makes what was written the target's content. False when any write,
    // the sync or the rename failed; the target is then as it was and the
    // temporary gone. Called once: the file is closed afterwards.
    bool Commit();

    // errno of the first failure, a failed write through Stream() included;
    // 0 when none.
    int Error() const { return error_ != 0 ? error_ : sink_.error; }
    std::string ErrorText() const;

private:
    void Fail(int error);
    void Discard();

    // What the stream writes through: the temporary's descriptor and the
    // errno of its first failed call, which the stream itself would forget.
    struct Sink {
        int fd = -1;
        int error = 0;
    };
    struct SinkCalls;

    std::string target_;      // the file finally replaced (symbolic links followed)
    std::string temporary_;   // empty when none exists
    Sink sink_;
    std::FILE* stream_ = nullptr;
    int error_ = 0;
};

}  // namespace platform
