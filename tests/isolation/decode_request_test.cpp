// The request a waiting helper receives: its text form, read back strictly,
// and its passage with the input's descriptor over a datagram socket.
#include "isolation/decode_request.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using isolation::DecodeRequest;

// The parts with a zero byte between each two, as requests are written.
std::string Joined(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (const std::string_view& part : parts) {
        // Adds a zero byte before every part but the first, found by comparing the part's address
        // with the list's start; {"file", "8", "a.png"} gives "file", zero, "8", zero, "a.png",
        // twelve bytes with no trailing separator.
        if (&part != parts.begin()) text += '\0';
        text += part;
    }
    return text;
}

TEST(DecodeRequest, TextRoundTripsAndAnythingElseIsRefused)
{
    // Covers both modes, both ends of the int range, a name with non-ASCII bytes and spaces, and
    // an empty name in file mode; memory forms carry no name because memory mode encodes none.
    const DecodeRequest forms[] = {
        {true, 0, "holiday.jpg"}, {true, -8, "图像 with spaces.bmp"}, {true, 2147483647, ""},
        {false, 0, {}},           {false, -2147483647 - 1, {}},
    };
    for (const DecodeRequest& request : forms) {
        SCOPED_TRACE(request.name);
        const std::optional<DecodeRequest> back =
            isolation::ParseRequest(isolation::EncodeRequest(request));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->fileMode, request.fileMode);
        EXPECT_EQ(back->flag, request.flag);
        EXPECT_EQ(back->name, request.name);
    }
    EXPECT_EQ(isolation::EncodeRequest({true, 8, "a.png"}), Joined({"file", "8", "a.png"}));
    // Memory mode drops the name even when one is set, so the text has two parts.
    EXPECT_EQ(isolation::EncodeRequest({false, 0, "ignored"}), Joined({"memory", "0"}));

    // Each text differs from a valid request in one way: too few parts, a name present or absent
    // against its mode, the mode word misspelt or in capitals, a flag with a space, trailing
    // letters or beyond int range, or an extra part.
    const std::string refused[] = {
        "",
        Joined({"file"}),
        Joined({"file", ""}),
        Joined({"file", "8"}),             // no name
        Joined({"memory", "8", "a.png"}),  // a name where none belongs
        Joined({"memory", ""}),
        Joined({"files", "8", "a.png"}),
        Joined({"FILE", "8", "a.png"}),
        Joined({"file", " 8", "a.png"}),
        Joined({"file", "8x", "a.png"}),
        Joined({"file", "99999999999", "a.png"}),
        Joined({"file", "8", "a", "b"}),  // a second name
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(isolation::ParseRequest(text).has_value());
    }
}

std::size_t OpenDescriptors()
{
    // Only differences between two calls are used, so whatever the listing itself holds open
    // counts the same both times.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class RequestPassage : public testing::Test {
protected:
    // A sequenced-packet pair keeps message boundaries, so each send arrives as one whole message.
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0); }
    void TearDown() override
    {
        // Ends closed by a test are set to -1 and skipped here.
        for (int fd : ends_)
            if (fd >= 0) ::close(fd);
    }
    // A memory file holding `text`, as the program's input would be.
    static int FileHolding(const std::string& text)
    {
        const int fd = memfd_create("request-test", MFD_CLOEXEC);
        EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        return fd;
    }
    int ends_[2] = {-1, -1};
};

TEST_F(RequestPassage, TheInputArrivesWithTheRequest)
{
    const int input = FileHolding("encoded bytes");
    ASSERT_TRUE(isolation::SendDecodeRequest(ends_[0], {true, 3, "photo.png"}, input));
    ::close(input);  // the receiver's copy stays open

    DecodeRequest request;
    int received = -1;
    ASSERT_TRUE(isolation::ReceiveDecodeRequest(ends_[1], request, received));
    EXPECT_TRUE(request.fileMode);
    EXPECT_EQ(request.flag, 3);
    EXPECT_EQ(request.name, "photo.png");
    char text[13] = {};
    // The received descriptor shares the sender's file offset, left at the end by the write, so
    // the read names offset 0.
    EXPECT_EQ(pread(received, text, sizeof text, 0), ssize_t(sizeof text));
    EXPECT_EQ(std::string(text, sizeof text), "encoded bytes");
    ::close(received);
}

// Whatever else comes is refused, and descriptors that came with it do not
// stay open in the helper.
TEST_F(RequestPassage, AnythingButOneWellFormedRequestIsRefused)
{
    // Builds the message by hand to send what SendDecodeRequest would not; with two descriptors
    // the same file goes twice, and the control length covers only the count asked for.
    const auto sendRaw = [&](const std::string& text, int descriptors) {
        const int fd = FileHolding("x");
        iovec data{const_cast<char*>(text.data()), text.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (descriptors > 0) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors);
            cmsghdr* rights = CMSG_FIRSTHDR(&message);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors);
            const int fds[2] = {fd, fd};
            std::memcpy(CMSG_DATA(rights), fds, sizeof(int) * descriptors);
        }
        // The sender's copy closes at once, so any copy still open afterwards is the receiver's.
        ASSERT_EQ(sendmsg(ends_[0], &message, 0), ssize_t(text.size()));
        ::close(fd);
    };
    struct Case {
        const char* what;
        std::string text;
        int descriptors;
    };
    // Taken before any case: after all of them the count must match, proving the receiver closed
    // every descriptor it refused.
    const std::size_t before = OpenDescriptors();
    const Case cases[] = {
        {"no descriptor", Joined({"memory", "0"}), 0},
        {"two descriptors", Joined({"memory", "0"}), 2},
        {"malformed text", Joined({"memory", "zero"}), 1},
        {"too long", Joined({"file", "0", std::string(600, 'n')}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sendRaw(c.text, c.descriptors);
        DecodeRequest request;
        int received = -1;
        EXPECT_FALSE(isolation::ReceiveDecodeRequest(ends_[1], request, received));
        // A refusal must leave the out parameter at -1.
        EXPECT_EQ(received, -1);
    }
    EXPECT_EQ(OpenDescriptors(), before) << "a descriptor that came along stayed open";

    ::close(ends_[0]);
    // Marked closed so TearDown does not close it again.
    ends_[0] = -1;
    DecodeRequest request;
    int received = -1;
    // With the peer gone, the receive sees end of stream and fails rather than blocking.
    EXPECT_FALSE(isolation::ReceiveDecodeRequest(ends_[1], request, received)) << "the sender went away";
}

TEST_F(RequestPassage, ANameTooLongForOneMessageIsNotSent)
{
    const int input = FileHolding("x");
    // The same 600-byte name is refused before sending, so the caller keeps and closes its own
    // input.
    EXPECT_FALSE(isolation::SendDecodeRequest(ends_[0], {true, 0, std::string(600, 'n')}, input));
    ::close(input);
}

}  // namespace
