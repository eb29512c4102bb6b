#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

// The kernel's own limit on chained links.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Follows `path` through symbolic links to the file they finally name, which
// need not exist yet (a dangling link is filled in, as writing through it
// would). Renaming over the link itself would turn it into a plain file.
bool FollowLinks(std::string& path, int& error)
{
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        link.resize(std::size_t(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    error = ELOOP;
    return false;
}

// A hidden name beside the target, so that a half-written file never shows
// up under a name a program would open. Cut on a UTF-8 boundary to stay
// within the file-name limit however long the target's name is.
std::string TemporaryName(const std::string& target, const char (&suffix)[7])
{
    const std::size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    constexpr std::size_t kRoom = NAME_MAX - 2 - 6;  // leading dot, dash, suffix
    if (base.size() > kRoom) {
        std::size_t cut = kRoom;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return FolderOf(target) + "/." + base + "-" + suffix;
}

bool RandomSuffix(char (&suffix)[7])
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return false;
    for (int i = 0; i < 6; ++i) suffix[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
    suffix[6] = '\0';
    return true;
}

bool WriteAllAt(int fd, std::span<const std::byte> content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = pwrite(fd, content.data() + done, content.size() - done, off_t(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        done += std::size_t(wrote);
    }
    return true;
}

// The process's file-size limit, checked ahead: a write beyond it would
// raise SIGXFSZ, which ends a program that does not ignore it, and leave a
// half-written file.
bool FitsTheFileSizeLimit(std::size_t size)
{
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           std::uint64_t(size) <= std::uint64_t(limit.rlim_cur);
}

void SyncFolder(const std::string& path)
{
    // Makes a rename or link durable; some file systems cannot sync a
    // folder, and the data are safe either way.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

}  // namespace

AtomicFile::AtomicFile(const std::string& targetPath) : target_(targetPath)
{
    if (!FollowLinks(target_, error_)) return;
    if (stat(target_.c_str(), &old_) == 0) {
        exists_ = true;
        // Refuse what opening the target for writing refuses: the rename
        // alone would replace a read-only file or a folder's entry.
        if (S_ISDIR(old_.st_mode)) {
            Fail(EISDIR);
            return;
        }
        if (!S_ISREG(old_.st_mode)) {
            Fail(ENOTSUP);
            return;
        }
        targetFd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (targetFd_ < 0 || fstat(targetFd_, &old_) != 0) {
            Fail(errno);
            return;
        }
    } else if (errno != ENOENT) {
        Fail(errno);
        return;
    }
    // A new file would split the target from its other names.
    const bool linked = exists_ && old_.st_nlink > 1;
    if (!linked && MakeTemporary()) {
        if (!exists_ || KeepsWhatTheTargetHad()) {
            ready_ = true;
            return;
        }
        DropTemporary();
    }
    // A new name that cannot be made is refused; an existing target is
    // written in place instead.
    if (!exists_) return;
    error_ = 0;
    ready_ = true;
}

AtomicFile::~AtomicFile()
{
    DropTemporary();
    if (targetFd_ >= 0) close(targetFd_);
}

std::string AtomicFile::ErrorText() const
{
    return error_ == 0 ? std::string() : std::strerror(error_);
}

bool AtomicFile::Fail(int error)
{
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    ready_ = false;
    DropTemporary();
    return false;
}

void AtomicFile::DropTemporary()
{
    if (temporary_ >= 0) close(temporary_);
    temporary_ = -1;
    if (!temporaryName_.empty()) unlink(temporaryName_.c_str());
    temporaryName_.clear();
}

// Created with 0666 so that the umask (and a default ACL) give a new file
// the mode any other program's new file would have.
bool AtomicFile::MakeTemporary()
{
    // An unnamed file is linked in through its /proc entry (linking it by
    // descriptor alone takes a privilege).
    if (access("/proc/self/fd", X_OK) == 0) {
        temporary_ = open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (temporary_ >= 0) return true;
    }
    // File systems without unnamed files: a hidden name beside the target.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7];
        if (!RandomSuffix(suffix)) break;
        const std::string name = TemporaryName(target_, suffix);
        temporary_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temporary_ >= 0) {
            temporaryName_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    return false;
}

// Owner first: changing it clears the set-id bits the mode restores. Only
// root or the owner may hand a file over, so failing is normal; the file is
// then compared with what the target had.
bool AtomicFile::KeepsWhatTheTargetHad()
{
    (void)fchown(temporary_, old_.st_uid, old_.st_gid);
    (void)fchmod(temporary_, old_.st_mode & 07777);
    struct stat made {};
    return fstat(temporary_, &made) == 0 && made.st_uid == old_.st_uid && made.st_gid == old_.st_gid &&
           made.st_mode == old_.st_mode;
}

bool AtomicFile::Commit(std::span<const std::byte> content)
{
    if (!ready_) return false;
    ready_ = false;
    if (!FitsTheFileSizeLimit(content.size())) return Fail(EFBIG);
    return temporary_ >= 0 ? CommitTemporary(content) : CommitInPlace(content);
}

bool AtomicFile::CommitTemporary(std::span<const std::byte> content)
{
    if (!WriteAllAt(temporary_, content) || fsync(temporary_) != 0) return Fail(errno);
    if (!LinkIn()) return Fail(errno);
    DropTemporary();
    SyncFolder(target_);
    return true;
}

// Gives the written file the target's name. An unnamed one goes straight to
// a new name, or first to a hidden name and renamed over an existing target
// (no call links over a name).
bool AtomicFile::LinkIn()
{
    if (temporaryName_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(temporary_);
        const auto link = [&](const std::string& name) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (!exists_ && link(target_)) return true;
        if (!exists_ && errno != EEXIST) return false;
        for (int attempt = 0; attempt < 100 && temporaryName_.empty(); ++attempt) {
            char suffix[7];
            if (!RandomSuffix(suffix)) return false;
            const std::string name = TemporaryName(target_, suffix);
            if (link(name))
                temporaryName_ = name;
            else if (errno != EEXIST)
                return false;
        }
        if (temporaryName_.empty()) return false;
    }
    if (rename(temporaryName_.c_str(), target_.c_str()) != 0) return false;
    temporaryName_.clear();
    return true;
}

bool AtomicFile::CommitInPlace(std::span<const std::byte> content)
{
    // Room first, so that a full disk refuses before the old content is
    // overwritten; file systems that cannot reserve it are written anyway.
    if (!content.empty() && fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, off_t(content.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return Fail(errno);
    if (!WriteAllAt(targetFd_, content) || ftruncate(targetFd_, off_t(content.size())) != 0 ||
        fsync(targetFd_) != 0)
        return Fail(errno);
    return true;
}

}  // namespace platform
