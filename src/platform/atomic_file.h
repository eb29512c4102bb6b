#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace platform {

// Replaces a file's content with a whole new content held in memory, the
// way GLib's g_file_replace decides for the desktop's programs:
//   - where it keeps what the old file had, the content goes to a new file
//     in the target's folder, made durable and renamed over the target, so
//     a failed write never leaves the target half-written. Where the file
//     system allows, that file is created unnamed (O_TMPFILE) and only
//     linked in once written, so a killed program leaves nothing behind;
//   - where a new file would lose something, the target is rewritten in
//     place: when no file can be made in its folder (a writable file in a
//     folder the user cannot write, or a sticky folder another user's file
//     is in), when the new file could not have the old one's owner, group
//     or mode, and when the target has other hard links. The content is in
//     memory whole before the target is touched, and the disk space is
//     reserved first where the file system can.
// A target that is a symbolic link is followed: the file it names is
// replaced and the link stays. A new file gets the usual mode from the
// umask. A content larger than the process's file-size limit is refused
// before anything is written (EFBIG), as is a content the disk has no room
// for where reserving space tells.
//
// Our own rather than GLib's (which the program does not otherwise use) or
// Qt's QSaveFile (which never writes in place, and gives a file replaced by
// root to root): the program has always shown the system's own reason for a
// refusal, which both word themselves.
class AtomicFile {
public:
    // Prepares the replacement of `targetPath` (UTF-8). On failure Ready()
    // is false and Error() says why, as opening the target for writing
    // would: a missing folder, a folder without write permission for a new
    // file, an existing target without write permission or that is no
    // regular file. Nothing is written yet.
    explicit AtomicFile(const std::string& targetPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Ready() const { return ready_; }
    // Whether Commit() rewrites the target in place (see above).
    bool InPlace() const { return ready_ && temporary_ < 0; }

    // Makes `content` the target's content. False when any write, the sync
    // or the rename failed; the target is then as it was, except after a
    // failed write in place, and no new file is left. Called once.
    bool Commit(std::span<const std::byte> content);

    // errno of the first failure; 0 when none.
    int Error() const { return error_; }
    std::string ErrorText() const;

private:
    bool MakeTemporary();
    bool KeepsWhatTheTargetHad();
    bool CommitTemporary(std::span<const std::byte> content);
    bool CommitInPlace(std::span<const std::byte> content);
    bool LinkIn();
    void DropTemporary();
    bool Fail(int error);

    std::string target_;         // the file finally replaced (symbolic links followed)
    bool exists_ = false;        // whether the target existed when prepared
    struct stat old_ {};         // what it was then
    int targetFd_ = -1;          // the existing target, open for writing
    int temporary_ = -1;         // the new file, -1 when writing in place
    std::string temporaryName_;  // its name; empty while unnamed or gone
    bool ready_ = false;
    int error_ = 0;
};

}  // namespace platform
