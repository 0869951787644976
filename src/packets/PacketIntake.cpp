#include "packets/PacketIntake.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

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
    if (!EitherPasses(filters->ipRules, std::string_view(ip.sourceAddress), std::string_view(ip.destinationAddress)))
        return;

    const std::int64_t length = DatagramLength(ip, count);
    // Padding is no header either: a header cut short by the datagram's end
    // reads as zeros there, as it would past the end of a zero-filled buffer.
    if (length < count && length < static_cast<std::int64_t>(headers.size()))
        std::fill(headers.begin() + length, headers.end(), std::uint8_t{0});
    std::int32_t headerBytes = HeaderLength(ip.headerLength, kIpHeaderSize, 0, length);
    const std::uint8_t* transport = headers.data() + headerBytes;

    CapturedPacket packet;
    if (ip.protocol == kProtocolTcp) {
        const TcpHeaderInfo tcp = DecodeTcpHeader(transport);
        // A segment with reserved bits set keeps no transport header and
        // skips the port rules.
        if (tcp.reserved == 0) {
            if (!EitherPasses(filters->portRules, tcp.sourcePort, tcp.destinationPort))
                return;
            packet.tcp = std::make_shared<const TcpHeaderInfo>(tcp);
            headerBytes += HeaderLength(tcp.dataOffset, kTcpHeaderSize, headerBytes, length);
        }
    } else if (ip.protocol == kProtocolUdp) {
        const UdpHeaderInfo udp = DecodeUdpHeader(transport);
        if (!EitherPasses(filters->portRules, udp.sourcePort, udp.destinationPort))
            return;
        packet.udp = std::make_shared<const UdpHeaderInfo>(udp);
        headerBytes += kUdpHeaderSize;
    } else {
        return;
    }
    packet.ip = std::make_shared<const IpHeaderInfo>(ip);

    // The size is the datagram's; the bytes kept are those the buffer holds,
    // so a super-packet larger than the buffer is listed whole and keeps what
    // was received of it.
    packet.payloadLength = static_cast<std::int32_t>(
        std::max<std::int64_t>(length - headerBytes, std::numeric_limits<std::int32_t>::min()));
    if (packet.payloadLength >= 0) {
        const auto end = std::min<std::int64_t>(length, static_cast<std::int64_t>(datagram.size()));
        const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(end - headerBytes, 0));
        const std::uint8_t* begin = datagram.data() + (kept > 0 ? headerBytes : 0);
        packet.payload = std::make_shared<const PacketPayload>(begin, begin + kept);
    }
    store.Add(std::move(packet));
}

}  // namespace trawlet
