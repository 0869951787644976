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

// Source first; the destination is asked only when the source is blocked.
template <typename List, typename Value>
bool EitherPasses(const List& rules, const Value& source, const Value& destination)
{
    return rules.Match(source) == 1 || rules.Match(destination) == 1;
}

}  // namespace

void IntakeDatagram(PacketStore& store, std::span<const std::uint8_t> datagram, std::int32_t count)
{
    FilterSet* filters = store.Filters();
    if (filters == nullptr)
        return;

    // Headers sit at fixed positions whatever the count says; a short buffer
    // reads as if zero-padded.
    std::array<std::uint8_t, kIpHeaderSize + kTcpHeaderSize> headers{};
    if (!datagram.empty())
        std::memcpy(headers.data(), datagram.data(), std::min(datagram.size(), headers.size()));

    const IpHeaderInfo ip = DecodeIpHeader(headers.data());
    if (!EitherPasses(filters->ipRules, std::string_view(ip.sourceAddress), std::string_view(ip.destinationAddress)))
        return;

    CapturedPacket packet;
    std::int32_t headerBytes = kIpHeaderSize;
    const std::uint8_t* transport = headers.data() + kIpHeaderSize;
    if (ip.protocol == kProtocolTcp) {
        const TcpHeaderInfo tcp = DecodeTcpHeader(transport);
        // A segment with reserved bits set keeps no transport header and
        // skips the port rules.
        if (tcp.reserved == 0) {
            if (!EitherPasses(filters->portRules, tcp.sourcePort, tcp.destinationPort))
                return;
            packet.tcp = std::make_shared<const TcpHeaderInfo>(tcp);
            headerBytes += kTcpHeaderSize;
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

    // A count beyond the buffer is the caller's mistake; the payload never
    // reaches past the bytes we were given.
    const std::int64_t usable = std::min<std::int64_t>(count, static_cast<std::int64_t>(datagram.size()));
    packet.payloadLength = static_cast<std::int32_t>(
        std::max<std::int64_t>(usable - headerBytes, std::numeric_limits<std::int32_t>::min()));
    if (packet.payloadLength >= 0) {
        const std::uint8_t* begin = datagram.data() + headerBytes;
        packet.payload = std::make_shared<const PacketPayload>(begin, begin + packet.payloadLength);
    }
    store.Add(std::move(packet));
}

}  // namespace trawlet
