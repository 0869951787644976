#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace trawlet {

// What the capturer writes to the window's pipe: records of
//
//   u32 kind, u32 length of what follows, then that many bytes
//
// in host byte order (both ends are this machine). A Block record carries
// one retired block of the kernel's receive ring as the kernel laid it out
// (TPACKET_V3, its used length only); the End record, the last one, says
// what the kernel counted since the last statistics read and how many
// packets were still in the ring, never handed over, when capture ended.
enum class CaptureRecordKind : std::uint32_t {
    Block = 1,
    End = 2,
};

struct CaptureRecordHeader {
    std::uint32_t kind = 0;
    std::uint32_t length = 0;
};

struct CaptureEnd {
    std::uint32_t packets = 0;   // passed the filter since the last read
    std::uint32_t drops = 0;     // of them, dropped for want of room
    std::uint32_t notTaken = 0;  // in the ring when capture ended
};

// The largest block the ring makes: a longer record is a broken stream.
inline constexpr std::uint32_t kCaptureBlockSize = 128u << 10;
inline constexpr std::size_t kCaptureRecordHeaderSize = sizeof(CaptureRecordHeader);
inline constexpr std::size_t kCaptureEndSize = sizeof(CaptureEnd);

// Makes a stream's pipe as large as this user may make one, so that it rides
// out a reader busy for a moment without the writer waiting.
void EnlargeStreamPipe(int fd);

// One datagram of a block: its bytes from the IPv4 header on, as many as
// the ring took, and what the kernel said of it.
struct RingDatagram {
    std::span<const std::uint8_t> bytes;
    std::uint32_t length = 0;  // the datagram's length on the wire (may exceed bytes)
    std::int64_t timestampNs = 0;
    int ifindex = 0;
};

// Walks a block's datagrams in order, checking every offset and length
// against the block's bytes: a datagram that would reach outside them ends
// the walk. The count of datagrams visited.
std::size_t WalkRingBlock(std::span<const std::uint8_t> block, const std::function<void(const RingDatagram&)>& visit);

}  // namespace trawlet
