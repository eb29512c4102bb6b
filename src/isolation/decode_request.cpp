/*
 * Turns a DecodeRequest into its datagram text and back, and carries it over a datagram socket
 * with the input's descriptor attached as SCM_RIGHTS ancillary data. SendDecodeRequest encodes the
 * request, refuses text the receiver could not hold, and attaches one descriptor.
 * ReceiveDecodeRequest reads one message with room for up to eight descriptors and collects them
 * all. It accepts only an untruncated message that parses, with exactly one descriptor, and closes
 * every descriptor that came otherwise.
 */
#include "isolation/decode_request.h"

#include "isolation/decode_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace isolation {

namespace {

// File names are at most 255 bytes on the file systems this runs on; the
// rest is room for the mode and the flag.
constexpr std::size_t kMostText = 512;
// A request carries exactly one descriptor, the input's; the receiver refuses any other count.
constexpr int kDescriptors = 1;

std::optional<int> ParseFlag(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits of an int: "12x" leaves `end` at the 'x', and a value out of
    // range sets `error`; both are refused.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::string EncodeRequest(const DecodeRequest& request)
{
    std::string text = request.fileMode ? kFileMode : kMemoryMode;
    // The NUL separator cannot occur in the mode, and the flag is digits, so ParseRequest can
    // split on it; only the name may not hold one.
    text += '\0';
    text += std::to_string(request.flag);
    if (request.fileMode) {
        text += '\0';
        text += request.name;
    }
    return text;
}

std::optional<DecodeRequest> ParseRequest(std::string_view text)
{
    const std::size_t modeEnd = text.find('\0');
    if (modeEnd == std::string_view::npos) return std::nullopt;
    DecodeRequest request;
    const std::string_view mode = text.substr(0, modeEnd);
    if (mode == kFileMode) {
        request.fileMode = true;
    } else if (mode == kMemoryMode) {
        request.fileMode = false;
    } else {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(modeEnd + 1);
    const std::size_t flagEnd = rest.find('\0');
    // The file form names the file; the memory form has nothing after its flag.
    if (request.fileMode != (flagEnd != std::string_view::npos)) return std::nullopt;
    const std::optional<int> flag = ParseFlag(rest.substr(0, flagEnd));
    if (!flag) return std::nullopt;
    request.flag = *flag;
    if (request.fileMode) {
        // The name is everything after the second NUL; a further NUL would mean an extra field,
        // refused just below.
        request.name = std::string(rest.substr(flagEnd + 1));
        if (request.name.find('\0') != std::string::npos) return std::nullopt;
    }
    return request;
}

bool SendDecodeRequest(int socket, const DecodeRequest& request, int inputFd)
{
    std::string text = EncodeRequest(request);
    // The receiver's buffer is kMostText + 1 bytes, so any message it reads untruncated is short
    // enough.
    if (text.size() > kMostText) return false;
    iovec data{text.data(), text.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kDescriptors)> control{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * kDescriptors);
    // Copied rather than assigned, because CMSG_DATA need not be aligned for an int.
    std::memcpy(CMSG_DATA(rights), &inputFd, sizeof inputFd);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a vanished receiver a failed send instead of a SIGPIPE.
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(text.size());
}

bool ReceiveDecodeRequest(int socket, DecodeRequest& request, int& inputFd)
{
    std::array<char, kMostText + 1> text{};
    iovec data{text.data(), text.size()};
    // Room for more descriptors than expected, so that extra ones arrive
    // (and are closed) rather than leaving the message cut short.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 8)> control{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t got;
    do {
        // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec as it arrives.
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // Zero bytes (which includes the other end closing) is refused, since no well-formed request
    // is empty.
    if (got <= 0) return false;

    std::array<int, 8> received{};
    std::size_t count = 0;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
        // The count comes from the part's length: two descriptors give cmsg_len - CMSG_LEN(0) = 8,
        // so n = 2; beyond eight in all, extras are not taken.
        const std::size_t n = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n && count < received.size(); ++i)
            std::memcpy(&received[count++], CMSG_DATA(part) + i * sizeof(int), sizeof(int));
    }
    // MSG_TRUNC means the text was cut and MSG_CTRUNC that descriptors were dropped; either makes
    // the message unusable.
    const bool whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    const std::optional<DecodeRequest> parsed =
        whole ? ParseRequest(std::string_view(text.data(), std::size_t(got))) : std::nullopt;
    if (!parsed || count != kDescriptors) {
        for (std::size_t i = 0; i < count; ++i) ::close(received[i]);
        return false;
    }
    request = *parsed;
    inputFd = received[0];
    return true;
}

}  // namespace isolation
