#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace trawlet {

// What the window and the capture helper say over their socket pair. Each
// message is one SOCK_SEQPACKET record:
//
//   request: u32 kind, u32 length of what follows, then the fields of the kind
//            (trigger: u32 interface index; start: u32 flags; statistics and
//            finish: nothing). A start carries the write end of the window's
//            pipe as SCM_RIGHTS, the only descriptor that ever crosses.
//   reply:   u32 kind, u32 refusal, i32 errno, u32 packets, u32 drops (the
//            kernel's counts for a statistics request, else 0)
//
// Host byte order: both ends are this machine. The helper checks every length
// against what the kind carries and refuses anything else with its reason.
// Kinds 1 and 3 once handed out packet sockets; they are unknown now.
enum class HelperRequestKind : std::uint32_t {
    TriggerScan = 2,
    StartCapture = 4,    // one per helper: capture streams into the pipe passed along
    ReadStatistics = 5,  // the capture socket's counts since the last read
    FinishCapture = 6,   // hand over what the ring holds, end the stream
};

// The flags of a start.
inline constexpr std::uint32_t kCaptureReceiveAll = 1;  // promiscuous membership

enum class HelperRefusal : std::uint32_t {
    None = 0,
    BadLength = 1,  // the record or its length field does not fit the kind
    UnknownKind = 2,
    BadIndex = 3,  // not an interface index at all
    // 4 once meant an interface without an IPv4 address: never sent now
    NotWireless = 5,
    TooSoon = 6,           // a trigger for that interface less than a second ago
    Failed = 7,            // the system call failed: errno says why
    AlreadyCapturing = 8,  // this helper has made its one capture socket
    BadStream = 9,         // a start without exactly one pipe's write end
    NotCapturing = 10,     // statistics or finish before a capture started
};

struct HelperRequest {
    HelperRequestKind kind{};
    std::uint32_t ifindex = 0;  // a trigger's
    std::uint32_t flags = 0;    // a start's
};

struct HelperReply {
    HelperRequestKind kind{};
    HelperRefusal refusal = HelperRefusal::None;
    std::int32_t error = 0;
    std::uint32_t packets = 0;
    std::uint32_t drops = 0;
};

inline constexpr std::size_t kHelperHeaderSize = 8;
inline constexpr std::size_t kHelperReplySize = 20;
// Longer than any valid record, so that an oversized one shows as such.
inline constexpr std::size_t kHelperLargestRecord = 64;

std::vector<std::uint8_t> EncodeHelperRequest(const HelperRequest& request);
// `received` is the record's full length (which may exceed the bytes kept).
HelperRefusal DecodeHelperRequest(std::span<const std::uint8_t> bytes, std::size_t received, HelperRequest& request);

std::vector<std::uint8_t> EncodeHelperReply(const HelperReply& reply);
bool DecodeHelperReply(std::span<const std::uint8_t> bytes, HelperReply& reply);

// One record over the socket pair, with at most one descriptor passed along
// (-1: none). Both retry on EINTR; sending never raises SIGPIPE.
// Send: the bytes sent, or -1 with errno.
ssize_t SendHelperRecord(int channel, std::span<const std::uint8_t> record, int descriptor = -1);
// Receive: the record's full length (which may exceed `bytes`, whose first
// bytes then hold it), 0 when the peer has gone, or -1 with errno. Every
// descriptor that came along is appended to `passed`, close-on-exec.
ssize_t ReceiveHelperRecord(int channel, std::span<std::uint8_t> bytes, std::vector<int>& passed);

// A short English reason, for messages and tests.
const char* HelperRefusalText(HelperRefusal refusal);

}  // namespace trawlet
