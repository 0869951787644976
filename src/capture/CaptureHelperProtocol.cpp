/*
 * Encodes and decodes the fixed records of the window and helper protocol, and moves one record
 * with its descriptors across the socket pair. EncodeHelperRequest builds requests and
 * DecodeHelperRequest checks them on the helper's side. Replies go the other way through
 * EncodeHelperReply and DecodeHelperReply. SendHelperRecord and ReceiveHelperRecord carry the
 * bytes and any SCM_RIGHTS descriptors. The request decoder relies on the receive side reporting a
 * record's full length, so that a record too long for the buffer is refused rather than read
 * short.
 */
#include "capture/CaptureHelperProtocol.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace trawlet {

namespace {

// Appends the value's four bytes in host byte order; memcpy puts no alignment demand on the
// vector's storage.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const auto at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

// The caller must already have checked that at plus four bytes lies within bytes; nothing here
// checks it.
std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The length of the fields each kind carries after the header.
bool FieldsLength(std::uint32_t kind, std::size_t& length)
{
    // A kind outside the four enumerators, such as the retired 1 or 3, falls out of the switch and
    // is reported as unknown.
    switch (static_cast<HelperRequestKind>(kind)) {
    case HelperRequestKind::TriggerScan:
    case HelperRequestKind::StartCapture: length = 4; return true;
    case HelperRequestKind::ReadStatistics:
    case HelperRequestKind::FinishCapture: length = 0; return true;
    }
    return false;
}

}  // namespace

std::vector<std::uint8_t> EncodeHelperRequest(const HelperRequest& request)
{
    std::vector<std::uint8_t> out;
    std::size_t length = 0;
    // The result is not checked, so a kind with no entry gets a length of 0 and only its header is
    // written. A trigger for index 7 becomes twelve bytes holding 2, 4 and 7.
    FieldsLength(static_cast<std::uint32_t>(request.kind), length);
    Put32(out, static_cast<std::uint32_t>(request.kind));
    Put32(out, static_cast<std::uint32_t>(length));
    if (request.kind == HelperRequestKind::TriggerScan)
        Put32(out, request.ifindex);
    else if (request.kind == HelperRequestKind::StartCapture)
        Put32(out, request.flags);
    return out;
}

HelperRefusal DecodeHelperRequest(std::span<const std::uint8_t> bytes, std::size_t received, HelperRequest& request)
{
    // Cleared first, so a record refused before its kind is stored leaves kind 0 and no fields;
    // the server copies that kind into its reply.
    request = {};
    // A received length larger than bytes.size() means the kernel cut the record to fit the
    // buffer, so it was longer than any valid record.
    if (received != bytes.size() || bytes.size() < kHelperHeaderSize)
        return HelperRefusal::BadLength;
    const std::uint32_t kind = Get32(bytes, 0);
    const std::uint32_t declared = Get32(bytes, 4);
    std::size_t expected = 0;
    if (!FieldsLength(kind, expected))
        return HelperRefusal::UnknownKind;
    // Both the declared length and the actual size must match the kind. For a trigger that means
    // declared 4 and 12 bytes in all.
    if (declared != expected || bytes.size() != kHelperHeaderSize + expected)
        return HelperRefusal::BadLength;
    request.kind = static_cast<HelperRequestKind>(kind);
    if (request.kind == HelperRequestKind::TriggerScan) {
        request.ifindex = Get32(bytes, kHelperHeaderSize);
        // Index 0 and anything above INT_MAX are refused, so the server's cast to int always
        // yields a positive index.
        if (request.ifindex == 0 || request.ifindex > static_cast<std::uint32_t>(INT_MAX))
            return HelperRefusal::BadIndex;
    } else if (request.kind == HelperRequestKind::StartCapture) {
        // No ring size, no interface, no fanout: only what the window may ask.
        request.flags = Get32(bytes, kHelperHeaderSize);
        // A start is refused if any bit other than kCaptureReceiveAll is set.
        if ((request.flags & ~kCaptureReceiveAll) != 0)
            return HelperRefusal::BadLength;
    }
    return HelperRefusal::None;
}

std::vector<std::uint8_t> EncodeHelperReply(const HelperReply& reply)
{
    std::vector<std::uint8_t> out;
    Put32(out, static_cast<std::uint32_t>(reply.kind));
    Put32(out, static_cast<std::uint32_t>(reply.refusal));
    Put32(out, static_cast<std::uint32_t>(reply.error));
    Put32(out, reply.packets);
    Put32(out, reply.drops);
    return out;
}

bool DecodeHelperReply(std::span<const std::uint8_t> bytes, HelperReply& reply)
{
    reply = {};
    if (bytes.size() != kHelperReplySize)
        return false;
    reply.kind = static_cast<HelperRequestKind>(Get32(bytes, 0));
    reply.refusal = static_cast<HelperRefusal>(Get32(bytes, 4));
    reply.error = static_cast<std::int32_t>(Get32(bytes, 8));
    reply.packets = Get32(bytes, 12);
    reply.drops = Get32(bytes, 16);
    // A refusal above NotCapturing, the highest known value, makes the reply invalid; the kind is
    // not checked.
    return reply.refusal <= HelperRefusal::NotCapturing;
}

ssize_t SendHelperRecord(int channel, std::span<const std::uint8_t> record, int descriptor)
{
    iovec part{const_cast<std::uint8_t*>(record.data()), record.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for exactly one descriptor. It is attached only when one is given; otherwise the
    // message carries no control data.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    if (descriptor >= 0) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof descriptor);
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE return instead of a SIGPIPE.
        sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

ssize_t ReceiveHelperRecord(int channel, std::span<std::uint8_t> bytes, std::vector<int>& passed)
{
    // Room for up to eight descriptors in one record.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 8)> control{};
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t received;
    do {
        // MSG_TRUNC makes recvmsg return the record's full length even when bytes is smaller.
        // MSG_CMSG_CLOEXEC marks every received descriptor close-on-exec.
        received = ::recvmsg(channel, &message, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return received;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // The payload length divided by the size of an int gives the descriptor count. One
        // descriptor gives CMSG_LEN(4) minus CMSG_LEN(0), which is 4 bytes and a count of 1.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            passed.push_back(fd);
        }
    }
    return received;
}

const char* HelperRefusalText(HelperRefusal refusal)
{
    switch (refusal) {
    case HelperRefusal::None: return "accepted";
    case HelperRefusal::BadLength: return "malformed request length";
    case HelperRefusal::UnknownKind: return "unknown request";
    case HelperRefusal::BadIndex: return "not an interface index";
    case HelperRefusal::NotWireless: return "not a wireless interface";
    case HelperRefusal::TooSoon: return "scan triggered less than a second ago";
    case HelperRefusal::Failed: return "system call failed";
    case HelperRefusal::AlreadyCapturing: return "this helper's one capture is taken";
    case HelperRefusal::BadStream: return "a start needs exactly one pipe's write end";
    case HelperRefusal::NotCapturing: return "no capture started";
    }
    return "unknown refusal";
}

}  // namespace trawlet
