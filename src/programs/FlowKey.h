#pragma once

// A TCP or UDP conversation between two IPv4 ends, the same whichever way a
// packet goes: the ends are put in order (A the lower address, then port), so
// both directions of a flow meet in one key. Which end sent a packet is kept
// beside the key.

#include <array>
#include <cstdint>
#include <functional>

#include "programs/SocketEndpoint.h"

namespace trawlet {

struct FlowKey {
    std::uint32_t addressA = 0;  // first byte first in the high byte
    std::uint32_t addressB = 0;
    std::uint16_t portA = 0;
    std::uint16_t portB = 0;
    std::uint8_t protocol = 0;

    friend bool operator==(const FlowKey&, const FlowKey&) = default;

    SocketEndpoint EndA() const { return End(addressA, portA); }
    SocketEndpoint EndB() const { return End(addressB, portB); }

private:
    static SocketEndpoint End(std::uint32_t address, std::uint16_t port)
    {
        return SocketEndpoint::Ipv4({static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                                     static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)},
                                    port);
    }
};

// A packet's flow and whether its sender is end A.
struct PacketFlow {
    FlowKey key;
    bool senderIsA = true;
};

inline PacketFlow FlowOfPacket(std::uint8_t protocol, const std::array<std::uint8_t, 4>& source,
                               std::uint16_t sourcePort, const std::array<std::uint8_t, 4>& destination,
                               std::uint16_t destinationPort)
{
    const auto word = [](const std::array<std::uint8_t, 4>& b) {
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    };
    const std::uint32_t s = word(source);
    const std::uint32_t d = word(destination);
    const bool sourceFirst = s < d || (s == d && sourcePort <= destinationPort);
    PacketFlow flow;
    flow.senderIsA = sourceFirst;
    flow.key.protocol = protocol;
    flow.key.addressA = sourceFirst ? s : d;
    flow.key.portA = sourceFirst ? sourcePort : destinationPort;
    flow.key.addressB = sourceFirst ? d : s;
    flow.key.portB = sourceFirst ? destinationPort : sourcePort;
    return flow;
}

struct FlowKeyHash {
    std::size_t operator()(const FlowKey& key) const
    {
        std::uint64_t h = (std::uint64_t{key.addressA} << 32 | key.addressB) * 0x9E3779B97F4A7C15ULL;
        h ^= (std::uint64_t{key.portA} << 24 | std::uint64_t{key.portB} << 8 | key.protocol) + (h >> 29);
        h *= 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

}  // namespace trawlet
