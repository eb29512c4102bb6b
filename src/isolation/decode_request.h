#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace isolation {

// What a helper started ahead of time (the wait form, decode_protocol.h)
// is asked to decode: the facts the file and memory forms take as
// arguments. It travels as one datagram holding the arguments' text,
// "file\0FLAG\0NAME" or "memory\0FLAG", with the input's descriptor
// attached.
struct DecodeRequest {
    bool fileMode = true;
    int flag = 0;
    std::string name;  // for identifying the format by extension; file form only
};

// The datagram's text, and the request read back from it; nullopt for text
// that is not exactly one of the two forms.
std::string EncodeRequest(const DecodeRequest& request);
std::optional<DecodeRequest> ParseRequest(std::string_view text);

// Sends the request with the input's descriptor over a connected datagram
// socket. False when the other end is gone or the message does not fit.
bool SendDecodeRequest(int socket, const DecodeRequest& request, int inputFd);

// Waits for one request on the socket. Anything but a well-formed request
// with exactly one descriptor is refused (false), with whatever descriptors
// came along closed; so is the other end closing without one.
bool ReceiveDecodeRequest(int socket, DecodeRequest& request, int& inputFd);

}  // namespace isolation
