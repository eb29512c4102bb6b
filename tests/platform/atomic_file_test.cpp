/*
 * Tests AtomicFile, which replaces a file's content as a single step. A test constructs it for a
 * target path, checks Ready(), which refuses targets it cannot replace before anything is created,
 * and then calls Commit() once with the new bytes; Error() and ErrorText() give the errno and its
 * text after any refusal or failure. A plain file is replaced by a new file renamed over it. Where
 * a new file would lose the owner, the group, a second name or the folder's permission, InPlace()
 * reports that the old file will be rewritten instead. The tests check modes, owners, inodes and
 * folder listings before and after, so that nothing stray is left behind.
 */
#include "platform/atomic_file.h"

#include "support/file_checks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::AtomicFile;
using test_support::Listing;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

// kNew is 20000 bytes, well past the 1000-byte limit the disk-full cases set, so those commits
// must fail partway.
const std::string kOld = "old content\n";
const std::string kNew(20000, 'n');

// A view of the string's bytes without a copy; it is valid only while the string is.
std::span<const std::byte> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// Writes kNew through an AtomicFile for `target`.
bool WriteNew(const std::string& target)
{
    // Commit is reached only when Ready() holds; the AtomicFile is destroyed on return, so the
    // checks that follow see only what Commit left.
    AtomicFile file(target);
    return file.Ready() && file.Commit(BytesOf(kNew));
}

TEST(AtomicFile, CommitReplacesTheContentAndKeepsTheModeOfTheFileReplaced)
{
    // 0444 is included: even a read-only file is replaced, and its mode carries over to the new
    // content.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0751), mode_t(0444)}) {
        TempDir dir;
        const std::string target = dir.File("picture.png");
        WriteBytes(target, kOld, mode);
        ASSERT_TRUE(WriteNew(target)) << std::oct << mode;
        EXPECT_EQ(ReadBytes(target), kNew);
        EXPECT_EQ(test_support::ModeOf(target), mode) << std::oct << mode;
        // Only the target stays in the folder, so no temporary file is left after a commit.
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"picture.png"});
    }
}

// Root saving over a user's file must not take it from the user.
TEST(AtomicFile, CommitKeepsTheOwnerAndGroupWhereTheSystemAllows)
{
    // Only root can chown to another user, so without root this test is skipped rather than
    // failed.
    if (geteuid() != 0) GTEST_SKIP() << "only root may hand a file to another user";
    TempDir dir;
    const std::string target = dir.File("theirs.png");
    WriteBytes(target, kOld, 0640);
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(WriteNew(target));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(target), kNew);
}

TEST(AtomicFile, NewFileGetsTheModeTheUmaskGives)
{
    const struct {
        mode_t umask;
        mode_t expected;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir.File("new.bmp");
        const mode_t old = umask(c.umask);
        const bool written = WriteNew(target);
        // The umask is process-wide, so it is put back before any assertion can end the test with
        // it still changed.
        umask(old);
        ASSERT_TRUE(written);
        EXPECT_EQ(ReadBytes(target), kNew);
        EXPECT_EQ(test_support::ModeOf(target), c.expected) << std::oct << c.umask;
    }
}

// Abandoned and failed writes, over an existing file and to a new name: the
// folder ends as it began.
TEST(AtomicFile, WriteThatIsNotCommittedOrFailsLeavesTheFolderAsItWas)
{
    // Each case combines an existing target or a new name with a commit that is either never made
    // or made while the size limit is active.
    const struct {
        const char* name;
        bool existing;
        bool diskFull;
    } cases[] = {
        {"abandoned over a file", true, false},
        {"abandoned, new name", false, false},
        {"disk full over a file", true, true},
        {"disk full, new name", false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir.File("photo.jpg");
        if (c.existing) WriteBytes(target, kOld, 0640);
        const std::vector<std::string> before = Listing(dir.Path());
        {
            AtomicFile file(target);
            ASSERT_TRUE(file.Ready()) << c.name;
            if (c.diskFull) {
                // The limit holds only inside this block; 1000 bytes is far below the 20000 bytes
                // of kNew, so Commit fails with EFBIG.
                test_support::FileSizeLimit limit(1000);
                EXPECT_FALSE(file.Commit(BytesOf(kNew))) << c.name;
                EXPECT_EQ(file.Error(), EFBIG) << c.name;
                // ErrorText() gives the system's text for the error number.
                EXPECT_EQ(file.ErrorText(), "File too large");
            }
            // Nothing shows in the folder while the new file is written.
            EXPECT_EQ(Listing(dir.Path()), before) << c.name;
        }
        // After destruction, too, the listing is unchanged, and an existing target keeps its old
        // content and mode.
        EXPECT_EQ(Listing(dir.Path()), before) << c.name;
        if (c.existing) {
            EXPECT_EQ(ReadBytes(target), kOld) << c.name;
            EXPECT_EQ(test_support::ModeOf(target), 0640u) << c.name;
        }
    }
}

TEST(AtomicFile, TargetsItCannotReplaceAreRefusedBeforeAnythingIsCreated)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0644), 0);
    const struct {
        const char* name;
        std::string target;
        int error;
    } cases[] = {
        {"missing folder", dir.File("missing/out.png"), ENOENT},
        {"a folder", dir.File("folder"), EISDIR},
        {"a pipe", dir.File("pipe"), ENOTSUP},
        {"a file as folder", dir.File("pipe/out.png"), ENOTDIR},
    };
    const std::vector<std::string> before = Listing(dir.Path());
    for (const auto& c : cases) {
        AtomicFile file(c.target);
        EXPECT_FALSE(file.Ready()) << c.name;
        EXPECT_EQ(file.Error(), c.error) << c.name << ": " << file.ErrorText();
        // A refused AtomicFile cannot commit either.
        EXPECT_FALSE(file.Commit(BytesOf(kNew))) << c.name;
    }
    EXPECT_EQ(Listing(dir.Path()), before);
    // Refusing the folder as a target must not leave anything inside it.
    EXPECT_TRUE(Listing(dir.File("folder")).empty());
}

// The link stays a link; the file it names takes the new content.
TEST(AtomicFile, SymbolicLinksAreFollowedToTheFileTheyName)
{
    const struct {
        const char* name;
        const char* linkText;
        bool targetExists;
    } cases[] = {
        {"relative", "real/image.png", true},
        {"absolute", nullptr, true},
        {"dangling", "real/image.png", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
        const std::string real = dir.File("real/image.png");
        if (c.targetExists) WriteBytes(real, kOld, 0600);
        const std::string linkText = c.linkText ? c.linkText : real;
        ASSERT_EQ(symlink(linkText.c_str(), dir.File("link.png").c_str()), 0);

        ASSERT_TRUE(WriteNew(dir.File("link.png"))) << c.name;

        struct stat info {};
        // lstat does not follow the link, so this checks that the link itself is still a link and
        // was not replaced by a file.
        ASSERT_EQ(lstat(dir.File("link.png").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.name;
        EXPECT_EQ(ReadBytes(real), kNew) << c.name;
        if (c.targetExists) {
            EXPECT_EQ(test_support::ModeOf(real), 0600u) << c.name;
        }
        // Nothing is left beside the real file, and nothing beside the link.
        EXPECT_EQ(Listing(dir.File("real")), std::vector<std::string>{"image.png"}) << c.name;
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"link.png", "real"})) << c.name;
    }
}

TEST(AtomicFile, LinkLoopIsRefused)
{
    TempDir dir;
    // a names b and b names a, so following the link never ends and must fail with ELOOP.
    ASSERT_EQ(symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.File("b").c_str()), 0);
    AtomicFile file(dir.File("a"));
    EXPECT_FALSE(file.Ready());
    EXPECT_EQ(file.Error(), ELOOP);
}

// The temporary's name is cut to fit the file-name limit without splitting a
// character.
TEST(AtomicFile, LongUtf8NamesWork)
{
    TempDir dir;
    std::string name;
    // Each "图" is 3 bytes in UTF-8, so 83 of them make 249 bytes, and with ".png" the name is 253
    // bytes, close to the usual 255-byte name limit with little room for a temporary's suffix.
    for (int i = 0; i < 83; ++i) name += "图";  // 249 bytes
    name += ".png";
    const std::string target = dir.File(name);
    WriteBytes(target, kOld);
    ASSERT_TRUE(WriteNew(target));
    EXPECT_EQ(ReadBytes(target), kNew);
    // The final name is the full one, and no cut temporary name is left behind.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{name});
}

// Permissions bind only an unprivileged user, so these run as one.
TEST(AtomicFile, NoWritePermissionIsRefusedAsOpeningTheFileWould)
{
    TempDir dir;
    // The test folder gets 0755, so the unprivileged user can create nothing in it apart from the
    // open folder set up below.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string locked = dir.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    WriteBytes(locked + "/kept.png", kOld, 0666);
    const std::string open = dir.File("open");
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is trimmed by the umask, so chmod sets 0777 fully.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);  // past the umask
    // The folder would allow a rename over this file, but the file's 0444 would not allow opening
    // it for writing, and AtomicFile must refuse as that open would.
    WriteBytes(open + "/readonly.png", kOld, 0444);

    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"new file in a read-only folder", locked + "/new.png"},
        {"read-only file in a writable folder", open + "/readonly.png"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(test_support::AsNobody([&] {
            AtomicFile file(c.target);
            // Ready() must be false with EACCES, and Commit() must fail too; the lambda's result
            // is passed back to the test.
            return !file.Ready() && file.Error() == EACCES && !file.Commit(BytesOf(kNew));
        })) << c.name;
    }
    // Both folders keep exactly their one file and its old content.
    EXPECT_EQ(Listing(locked), std::vector<std::string>{"kept.png"});
    EXPECT_EQ(ReadBytes(locked + "/kept.png"), kOld);
    EXPECT_EQ(Listing(open), std::vector<std::string>{"readonly.png"});
    EXPECT_EQ(ReadBytes(open + "/readonly.png"), kOld);
}

// Where a new file would lose what the old one had, the old one is
// rewritten in place, as the desktop's programs do: each case as the
// unprivileged user who meets it in a shared folder. Owner, group, mode and
// every name of the file stay; nothing new is left in the folder.
TEST(AtomicFile, SharedFilesAreRewrittenInPlaceAndKeepWhatTheyHad)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's files";
    constexpr uid_t kNobody = 65534;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool hardLinked;
    } cases[] = {
        {"writable file in a folder the user cannot write", 0755, 0, 0, 0666, false},
        {"another user's file in a sticky folder", 01777, 0, 0, 0666, false},
        {"group-writable file of another owner", 0777, 0, kNobody, 0664, false},
        {"file with a second name", 0777, kNobody, kNobody, 0644, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        const std::string folder = dir.File("shared");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const std::string target = folder + "/picture.png";
        WriteBytes(target, kOld, c.mode);
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        // The mode is set again after chown, so the file has exactly c.mode whatever creating it
        // and changing its owner left.
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        if (c.hardLinked) ASSERT_EQ(link(target.c_str(), (folder + "/other name.png").c_str()), 0);
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        const std::vector<std::string> names = Listing(folder);

        EXPECT_TRUE(test_support::AsNobody([&] {
            AtomicFile file(target);
            // Each case must be taken in place and must commit as the unprivileged user.
            return file.Ready() && file.InPlace() && file.Commit(BytesOf(kNew));
        })) << c.name;

        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(ReadBytes(target), kNew) << c.name;
        // The same inode shows the old file was rewritten, not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_uid, c.owner) << c.name;
        EXPECT_EQ(after.st_gid, c.group) << c.name;
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(after.st_nlink, before.st_nlink) << c.name;
        // With a second name, that name sees the new content as well, since both name the one
        // inode.
        if (c.hardLinked) EXPECT_EQ(ReadBytes(folder + "/other name.png"), kNew) << c.name;
        EXPECT_EQ(Listing(folder), names) << c.name;
    }
}

// Rewriting in place never starts what it cannot finish for want of room:
// a content beyond the file-size limit leaves the old one whole.
TEST(AtomicFile, InPlaceRewriteBeyondTheFileSizeLimitLeavesTheOldContent)
{
    TempDir dir;
    const std::string target = dir.File("picture.png");
    WriteBytes(target, kOld, 0644);
    ASSERT_EQ(link(target.c_str(), dir.File("second.png").c_str()), 0);
    AtomicFile file(target);
    // The second name forces a rewrite in place, so the limit below tests that path.
    ASSERT_TRUE(file.InPlace());
    {
        test_support::FileSizeLimit limit(1000);
        EXPECT_FALSE(file.Commit(BytesOf(kNew)));
    }
    // The error stays readable after the limit is lifted, and the old content is still whole.
    EXPECT_EQ(file.Error(), EFBIG);
    EXPECT_EQ(ReadBytes(target), kOld);
}

// A file that keeps what it had is not rewritten in place: the new content
// is a new file renamed over the old one.
TEST(AtomicFile, APlainFileIsReplacedByANewOne)
{
    TempDir dir;
    const std::string target = dir.File("picture.png");
    WriteBytes(target, kOld, 0640);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    AtomicFile file(target);
    ASSERT_TRUE(file.Ready());
    EXPECT_FALSE(file.InPlace());
    ASSERT_TRUE(file.Commit(BytesOf(kNew)));
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    // A new inode shows the plain file was replaced by a new one rather than rewritten.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(target), kNew);
}

}  // namespace
