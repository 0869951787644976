#include "packets/PacketIntake.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "packets/HeaderDecoders.h"
#include "packets/PacketPool.h"
#include "packets/PacketStore.h"
#include "packets/TrafficHistory.h"
#include "programs/ProgramWatch.h"

namespace trawlet {
namespace {

constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;

// The longest IP header (IHL 15) followed by a fixed TCP header: all the
// decoders ever read.
constexpr std::size_t kHeaderWindow = 15 * 4 + kTcpHeaderSize;

// Source first; the destination is asked only when the source is blocked.
template <typename Match, typename Value>
bool EitherPasses(const Match& match, const Value& source, const Value& destination)
{
    return match(source) == 1 || match(destination) == 1;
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

// Everything one packet holds, in one pool block with the datagram's bytes
// right behind it: the packet's shared pointers all share this block's count,
// and a steady flood reuses the blocks of the packets it let go.
struct PacketParts {
    PacketParts(const IpHeaderInfo& ip, const TcpHeaderInfo& tcp, const UdpHeaderInfo& udp, PacketBytes datagram,
                PacketBytes payload)
        : ip(ip), tcp(tcp), udp(udp), datagram(datagram), payload(payload)
    {
    }

    IpHeaderInfo ip;
    TcpHeaderInfo tcp;
    UdpHeaderInfo udp;
    PacketBytes datagram;  // both in the block's tail
    PacketBytes payload;
};

}  // namespace

void PacketIntake::Take(const ReceivedDatagram& received, PacketStore& store) const
{
    CapturedPacket packet;
    if (!Decode(received, packet, nullptr, nullptr, nullptr))
        return;
    packet.flow = {};  // no socket of this machine's to look up
    store.Add(packet);
}

void PacketIntake::Gather(const ReceivedDatagram& received, PacketStore& store)
{
    if (gathered.capacity() < kBatchSize)
        gathered.reserve(kBatchSize);
    CapturedPacket& packet = gathered.emplace_back();
    TrafficSample* sample = programs != nullptr ? &samples[sampleCount] : nullptr;
    if (sample != nullptr)
        sample->flow.key.protocol = 0;  // stays so for a datagram of neither protocol
    Shown shown;
    const Rules rules{ipRules.Of(filters.ipRules), portRules.Of(filters.portRules)};
    const bool accepted = Decode(received, packet, sample, &shown, &rules);
    if (sample != nullptr && sample->flow.key.protocol != 0) {
        // A long flow's datagrams of one second and direction count as one.
        programs->Observe(sample->flow, shown.sourcePort, shown.destinationPort, shown.payload);
        TrafficSample* last = sampleCount > 0 ? &samples[sampleCount - 1] : nullptr;
        constexpr std::int64_t kSecond = 1'000'000'000;
        if (last != nullptr && last->flow.key == sample->flow.key && last->flow.senderIsA == sample->flow.senderIsA &&
            last->timestampNs / kSecond == sample->timestampNs / kSecond) {
            last->bytes += sample->bytes;
            ++last->packets;
            last->timestampNs = std::max(last->timestampNs, sample->timestampNs);
        } else if (++sampleCount == samples.size()) {
            CountGathered();
        }
    }
    if (!accepted) {
        gathered.pop_back();
        return;
    }
    if (gathered.size() == kBatchSize)
        HandOver(store);
}

void PacketIntake::HandOver(PacketStore& store)
{
    CountGathered();
    if (gathered.empty())
        return;
    store.AddBatch(gathered);
    gathered.clear();
}

void PacketIntake::CountGathered()
{
    if (sampleCount == 0 || programs == nullptr)
        return;
    programs->Count(std::span<const TrafficSample>(samples.data(), sampleCount));
    sampleCount = 0;
}

bool PacketIntake::Decode(const ReceivedDatagram& received, CapturedPacket& packet, TrafficSample* sample, Shown* shown,
                          const Rules* rules) const
{
    const std::span<const std::uint8_t> datagram = received.buffer;
    const std::int32_t count = received.count;
    if (count > 0) {
        seen.fetch_add(1, std::memory_order_relaxed);
        if (traffic != nullptr)
            traffic->Count(received);
    }

    // A buffer shorter than the headers reads as if zero-padded.
    std::array<std::uint8_t, kHeaderWindow> headers{};
    if (!datagram.empty())
        std::memcpy(headers.data(), datagram.data(), std::min(datagram.size(), headers.size()));

    const IpHeaderInfo ip = DecodeIpHeader(headers.data());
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
    std::uint16_t sourcePort = 0, destinationPort = 0;
    if (ip.protocol == kProtocolTcp) {
        tcp = DecodeTcpHeader(transport);
        // A segment with reserved bits set keeps no transport header and
        // skips the port rules.
        if (tcp.reserved == 0) {
            hasTcp = true;
            sourcePort = tcp.sourcePort;
            destinationPort = tcp.destinationPort;
            headerBytes += HeaderLength(tcp.dataOffset, kTcpHeaderSize, headerBytes, length);
        }
    } else if (ip.protocol == kProtocolUdp) {
        udp = DecodeUdpHeader(transport);
        hasUdp = true;
        sourcePort = udp.sourcePort;
        destinationPort = udp.destinationPort;
        headerBytes += kUdpHeaderSize;
    } else {
        return false;
    }

    // Seen by the program watch whatever the rules say.
    if (hasTcp || hasUdp) {
        packet.flow = FlowOfPacket(ip.protocol, ip.source, sourcePort, ip.destination, destinationPort);
        if (sample != nullptr) {
            const auto end = std::min<std::int64_t>(length, static_cast<std::int64_t>(datagram.size()));
            const std::span<const std::uint8_t> payload =
                end > headerBytes ? datagram.subspan(static_cast<std::size_t>(headerBytes),
                                                     static_cast<std::size_t>(end - headerBytes))
                                  : std::span<const std::uint8_t>();
            *shown = {sourcePort, destinationPort, payload};
            *sample = {packet.flow, static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)), received.timestampNs,
                       1};
        }
    }

    const auto ipMatch = [&](const IpAddressBytes& address) {
        return rules != nullptr ? IpFilterList::MatchRules(rules->ip, address) : filters.ipRules.Match(address);
    };
    const auto portMatch = [&](std::uint16_t port) {
        return rules != nullptr ? PortFilterList::MatchRules(rules->port, port) : filters.portRules.Match(port);
    };
    if (!EitherPasses(ipMatch, ip.source, ip.destination))
        return false;
    if ((hasTcp || hasUdp) && !EitherPasses(portMatch, sourcePort, destinationPort))
        return false;

    // The size is the datagram's; the bytes kept are those the buffer holds,
    // so a super-packet larger than the buffer is listed whole and keeps what
    // was received of it.
    packet.payloadLength = static_cast<std::int32_t>(
        std::max<std::int64_t>(length - headerBytes, std::numeric_limits<std::int32_t>::min()));
    std::size_t kept = 0;
    std::size_t payloadStart = 0;
    if (packet.payloadLength >= 0) {
        const auto end = std::min<std::int64_t>(length, static_cast<std::int64_t>(datagram.size()));
        kept = static_cast<std::size_t>(std::max<std::int64_t>(end - headerBytes, 0));
        payloadStart = kept > 0 ? static_cast<std::size_t>(headerBytes) : 0;
    }
    // The datagram as the buffer took it; a payload read past that (the
    // buffer's zeros) is kept with it.
    const std::size_t stored = std::min(std::max(received.captured, payloadStart + kept), datagram.size());
    std::uint8_t* tail = nullptr;
    auto parts = std::allocate_shared<PacketParts>(PooledTailAllocator<PacketParts>(stored, &tail), ip, tcp, udp,
                                                   PacketBytes(), PacketBytes());
    if (stored > 0)
        std::memcpy(tail, datagram.data(), stored);
    parts->datagram = PacketBytes(tail, std::min(received.captured, stored));
    parts->payload = PacketBytes(tail + payloadStart, kept);
    packet.ip = &parts->ip;
    if (hasTcp)
        packet.tcp = &parts->tcp;
    if (hasUdp)
        packet.udp = &parts->udp;
    if (packet.payloadLength >= 0)
        packet.payload = &parts->payload;
    packet.datagram = &parts->datagram;
    packet.datagramLength = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(std::max<std::int64_t>(length, static_cast<std::int64_t>(parts->datagram.size())), 0,
                                 std::numeric_limits<std::uint32_t>::max()));
    packet.timestampNs = received.timestampNs;
    packet.owner = std::move(parts);
    packet.ifindex = received.ifindex;
    return true;
}

}  // namespace trawlet
