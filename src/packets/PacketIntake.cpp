#include "packets/PacketIntake.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>

#include "packets/HeaderDecoders.h"
#include "packets/PacketStore.h"

namespace trawlet {
namespace {

constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;

// The longest IP header (IHL 15) followed by a fixed TCP header: all the
// decoders ever read.
constexpr std::size_t kHeaderWindow = 15 * 4 + kTcpHeaderSize;

// Source first; the destination is asked only when the source is blocked.
template <typename List, typename Value>
bool EitherPasses(const List& rules, const Value& source, const Value& destination)
{
    return rules.Match(source) == 1 || rules.Match(destination) == 1;
}

// Where the datagram ends. A wired card pads short frames to 60 bytes, so
// the socket's count can run past the datagram: its own total length says
// where it stops. A total length of 0 is what big-TCP offload writes into a
// super-packet longer than the field can hold; then the count is the length.
std::int64_t DatagramLength(const IpHeaderInfo& ip, std::int32_t count)
{
    if (ip.totalLength != 0 && ip.totalLength < count)
        return ip.totalLength;
    return count;
}

// A header's length from its own field (in 32-bit words), when that names at
// least the fixed header and ends within the datagram; otherwise the fixed
// size, so that a broken field never moves the next header off the bytes.
std::int32_t HeaderLength(unsigned words, std::int32_t fixedSize, std::int64_t start, std::int64_t datagramLength)
{
    const auto bytes = static_cast<std::int32_t>(words * 4);
    return bytes >= fixedSize && start + bytes <= datagramLength ? bytes : fixedSize;
}

// Hands out the bytes behind a packet's parts, once; anything more comes
// from the heap.
class TailResource final : public std::pmr::memory_resource {
public:
    TailResource(std::uint8_t* bytes, std::size_t size) : begin(bytes), end(bytes + size), next(bytes) {}

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (alignment <= 1 && bytes <= static_cast<std::size_t>(end - next)) {
            std::uint8_t* at = next;
            next += bytes;
            return at;
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        if (p < begin || p >= end)
            std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::uint8_t* const begin;
    std::uint8_t* const end;
    std::uint8_t* next;
};

// Everything one packet holds, in one heap block with the payload's bytes
// right behind it: the receive path allocates once per packet, and the
// packet's shared pointers all share this block's count.
struct PacketParts {
    PacketParts(const IpHeaderInfo& ip, const TcpHeaderInfo& tcp, const UdpHeaderInfo& udp,
                std::uint8_t* const& tailBytes, const std::uint8_t* payloadBegin, std::size_t payloadSize)
        : ip(ip), tcp(tcp), udp(udp), tail(tailBytes, payloadSize),
          payload(payloadBegin, payloadBegin + payloadSize, &tail)
    {
    }

    IpHeaderInfo ip;
    TcpHeaderInfo tcp;
    UdpHeaderInfo udp;
    TailResource tail;  // before payload, which draws on it
    PacketPayload payload;
};

// Allocates room for `extra` bytes behind whatever allocate_shared asks for
// (its count and the parts) and tells where they start.
template <typename T>
struct TailAllocator {
    using value_type = T;

    TailAllocator(std::size_t extra, std::uint8_t** tail) : extra(extra), tail(tail) {}
    template <typename U>
    TailAllocator(const TailAllocator<U>& other) : extra(other.extra), tail(other.tail)
    {
    }

    T* allocate(std::size_t n)
    {
        auto* block = static_cast<std::uint8_t*>(::operator new(n * sizeof(T) + extra));
        *tail = block + n * sizeof(T);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(static_cast<void*>(p)); }
    template <typename U>
    bool operator==(const TailAllocator<U>& other) const
    {
        return extra == other.extra && tail == other.tail;
    }

    std::size_t extra;
    std::uint8_t** tail;
};

}  // namespace

void IntakeDatagram(PacketStore& store, std::span<const std::uint8_t> datagram, std::int32_t count)
{
    FilterSet* filters = store.Filters();
    if (filters == nullptr)
        return;

    // A buffer shorter than the headers reads as if zero-padded.
    std::array<std::uint8_t, kHeaderWindow> headers{};
    if (!datagram.empty())
        std::memcpy(headers.data(), datagram.data(), std::min(datagram.size(), headers.size()));

    const IpHeaderInfo ip = DecodeIpHeader(headers.data());
    if (!EitherPasses(filters->ipRules, ip.source, ip.destination))
        return;

    const std::int64_t length = DatagramLength(ip, count);
    // Padding is no header either: a header cut short by the datagram's end
    // reads as zeros there, as it would past the end of a zero-filled buffer.
    if (length < count && length < static_cast<std::int64_t>(headers.size()))
        std::fill(headers.begin() + length, headers.end(), std::uint8_t{0});
    std::int32_t headerBytes = HeaderLength(ip.headerLength, kIpHeaderSize, 0, length);
    const std::uint8_t* transport = headers.data() + headerBytes;

    TcpHeaderInfo tcp{};
    UdpHeaderInfo udp{};
    bool hasTcp = false, hasUdp = false;
    if (ip.protocol == kProtocolTcp) {
        tcp = DecodeTcpHeader(transport);
        // A segment with reserved bits set keeps no transport header and
        // skips the port rules.
        if (tcp.reserved == 0) {
            if (!EitherPasses(filters->portRules, tcp.sourcePort, tcp.destinationPort))
                return;
            hasTcp = true;
            headerBytes += HeaderLength(tcp.dataOffset, kTcpHeaderSize, headerBytes, length);
        }
    } else if (ip.protocol == kProtocolUdp) {
        udp = DecodeUdpHeader(transport);
        if (!EitherPasses(filters->portRules, udp.sourcePort, udp.destinationPort))
            return;
        hasUdp = true;
        headerBytes += kUdpHeaderSize;
    } else {
        return;
    }

    // The size is the datagram's; the bytes kept are those the buffer holds,
    // so a super-packet larger than the buffer is listed whole and keeps what
    // was received of it.
    CapturedPacket packet;
    packet.payloadLength = static_cast<std::int32_t>(
        std::max<std::int64_t>(length - headerBytes, std::numeric_limits<std::int32_t>::min()));
    std::size_t kept = 0;
    const std::uint8_t* begin = datagram.data();
    if (packet.payloadLength >= 0) {
        const auto end = std::min<std::int64_t>(length, static_cast<std::int64_t>(datagram.size()));
        kept = static_cast<std::size_t>(std::max<std::int64_t>(end - headerBytes, 0));
        begin += kept > 0 ? headerBytes : 0;
    }
    std::uint8_t* tail = nullptr;
    const auto parts = std::allocate_shared<PacketParts>(TailAllocator<PacketParts>(kept, &tail), ip, tcp, udp,
                                                         tail, begin, kept);
    packet.ip = std::shared_ptr<const IpHeaderInfo>(parts, &parts->ip);
    if (hasTcp)
        packet.tcp = std::shared_ptr<const TcpHeaderInfo>(parts, &parts->tcp);
    if (hasUdp)
        packet.udp = std::shared_ptr<const UdpHeaderInfo>(parts, &parts->udp);
    if (packet.payloadLength >= 0)
        packet.payload = std::shared_ptr<const PacketPayload>(parts, &parts->payload);
    store.Add(std::move(packet));
}

}  // namespace trawlet
