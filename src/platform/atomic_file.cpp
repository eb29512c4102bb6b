#include "platform/atomic_file.h"

#include <fcntl.h>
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

}  // namespace

// The stream's calls, over the descriptor; each failure's errno is kept.
struct AtomicFile::SinkCalls {
    static ssize_t Read(void* cookie, char* buffer, std::size_t size)
    {
        auto* sink = static_cast<Sink*>(cookie);
        const ssize_t got = read(sink->fd, buffer, size);
        if (got < 0) Note(*sink);
        return got;
    }
    static ssize_t Write(void* cookie, const char* data, std::size_t size)
    {
        auto* sink = static_cast<Sink*>(cookie);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = write(sink->fd, data + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                Note(*sink);
                return -1;
            }
            done += std::size_t(wrote);
        }
        return ssize_t(done);
    }
    static int Seek(void* cookie, off64_t* offset, int whence)
    {
        auto* sink = static_cast<Sink*>(cookie);
        const off64_t at = lseek64(sink->fd, *offset, whence);
        if (at < 0) {
            Note(*sink);
            return -1;
        }
        *offset = at;
        return 0;
    }
    static int Close(void* cookie)
    {
        auto* sink = static_cast<Sink*>(cookie);
        const int closed = close(sink->fd);
        sink->fd = -1;
        if (closed != 0) Note(*sink);
        return closed;
    }
    static void Note(Sink& sink)
    {
        if (sink.error == 0) sink.error = errno != 0 ? errno : EIO;
    }
};

AtomicFile::AtomicFile(const std::string& targetPath) : target_(targetPath)
{
    if (!FollowLinks(target_, error_)) return;

    // Refuse what opening the target for writing would have refused: the
    // rename alone would replace a read-only file or a folder's entry.
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error_ = EISDIR;
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            error_ = ENOTSUP;
            return;
        }
        if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            error_ = errno;
            return;
        }
    }

    // Created with 0666 so that the umask (and a default ACL) give a new file
    // the mode any other program's new file would have.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[7];
        if (!RandomSuffix(suffix)) {
            error_ = errno;
            return;
        }
        const std::string name = TemporaryName(target_, suffix);
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) temporary_ = name;
        else if (errno != EEXIST) break;
    }
    if (fd < 0) {
        error_ = errno;
        return;
    }
    sink_.fd = fd;
    stream_ = fopencookie(&sink_, "w+b",
                          {&SinkCalls::Read, &SinkCalls::Write, &SinkCalls::Seek, &SinkCalls::Close});
    if (stream_ == nullptr) {
        const int error = errno;
        close(fd);
        Fail(error);
    }
}

AtomicFile::~AtomicFile() { Discard(); }

std::string AtomicFile::ErrorText() const { return Error() == 0 ? std::string() : std::strerror(Error()); }

void AtomicFile::Fail(int error)
{
    if (error_ == 0) error_ = error;
    Discard();
}

void AtomicFile::Discard()
{
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFile::Commit()
{
    if (stream_ == nullptr) return false;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) || sink_.error != 0) {
        Fail(sink_.error != 0 ? sink_.error : EIO);
        return false;
    }
    const int fd = sink_.fd;
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Owner first: changing it clears the set-id bits the mode restores.
        // Only root or the owner may hand a file over, so failing is normal.
        (void)fchown(fd, old.st_uid, old.st_gid);
        if (fchmod(fd, old.st_mode & 07777) != 0) {
            Fail(errno);
            return false;
        }
    }
    if (fsync(fd) != 0) {
        Fail(errno);
        return false;
    }
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) {
        Fail(sink_.error != 0 ? sink_.error : EIO);
        return false;
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail(errno);
        return false;
    }
    temporary_.clear();
    // The rename itself is made durable by syncing the folder; some file
    // systems cannot sync a folder, and the data are safe either way.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

}  // namespace platform
