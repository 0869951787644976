/*
 * Walks an IPv6 datagram's next-header chain from the fixed header to the first header that is not
 * a known extension. It records each extension and why the walk ended. The length comes from the
 * payload length field, capped by what was captured. Each extension is measured from its own
 * length byte before it is accepted.
 */
#include "packets/Ipv6Chain.h"

#include <algorithm>
#include <limits>

#include "packets/Ipv6HeaderInfo.h"

namespace trawlet {
namespace {

constexpr std::uint32_t kFragmentHeaderSize = 8;

bool IsExtension(std::uint8_t type)
{
    return type == ipv6::kHopByHop || type == ipv6::kRouting || type == ipv6::kDestinationOptions ||
           type == ipv6::kFragment || type == ipv6::kAuthentication;
}

// The whole length of the extension header of `type` at `h`, which holds at
// least its first two bytes.
std::uint32_t ExtensionLength(std::uint8_t type, const std::uint8_t* h)
{
    switch (type) {
    case ipv6::kFragment: return kFragmentHeaderSize;
    case ipv6::kAuthentication: return (std::uint32_t{h[1]} + 2) * 4;
    default: return (std::uint32_t{h[1]} + 1) * 8;
    }
}

Ipv6ChainEnd EndFor(std::uint8_t type)
{
    switch (type) {
    case ipv6::kTcp: return Ipv6ChainEnd::Tcp;
    case ipv6::kUdp: return Ipv6ChainEnd::Udp;
    case ipv6::kEsp: return Ipv6ChainEnd::Esp;
    case ipv6::kNoNextHeader: return Ipv6ChainEnd::NoNextHeader;
    default: return Ipv6ChainEnd::UnknownHeader;
    }
}

}  // namespace

Ipv6Chain WalkIpv6Chain(std::span<const std::uint8_t> datagram)
{
    Ipv6Chain chain;
    const auto captured =
        static_cast<std::uint32_t>(std::min<std::size_t>(datagram.size(), std::numeric_limits<std::uint32_t>::max()));
    if (captured < kIpv6HeaderSize) {
        // Too short for the fixed header, so end stays Cut and protocol stays 0.
        chain.transportOffset = chain.datagramLength = captured;
        return chain;
    }
    const std::uint32_t payloadLength = std::uint32_t{datagram[4]} << 8 | datagram[5];
    // If 1500 bytes are captured and the payload length is 100, the length is 140 and the trailing
    // bytes are ignored. A payload length of 0 keeps all 1500.
    chain.datagramLength = payloadLength == 0 ? captured : std::min(captured, kIpv6HeaderSize + payloadLength);

    std::uint8_t type = datagram[6];
    std::uint32_t offset = kIpv6HeaderSize;
    while (true) {
        if (!IsExtension(type)) {
            chain.end = EndFor(type);
            break;
        }
        // Every extension header's length is in its second byte, or fixed.
        const std::uint32_t room = chain.datagramLength - offset;
        const std::uint8_t* h = datagram.data() + offset;
        // ExtensionLength is never below 8, so 0 means fewer than two bytes remain. A Fragment
        // header with 2 to 7 bytes left fails the next test instead.
        const std::uint32_t length = room >= 2 ? ExtensionLength(type, h) : 0;
        if (length == 0 || length > room) {
            chain.end = Ipv6ChainEnd::Cut;
            break;
        }

        Ipv6Extension extension{type, offset, length, 0, 0};
        if (type == ipv6::kFragment) {
            // The offset is the top 13 bits of bytes 2 and 3, and M is the lowest bit. Both are
            // read only after all 8 bytes were found within room.
            extension.fragmentOffset = static_cast<std::uint16_t>((h[2] << 8 | h[3]) >> 3);
            extension.moreFragments = h[3] & 0x01;
        }
        if (chain.extensionCount < Ipv6Chain::kListed)
            chain.extensions[chain.extensionCount] = extension;
        ++chain.extensionCount;
        type = h[0];
        offset += length;
        // The fragment header is already consumed and type holds its next header. So protocol and
        // transportOffset point at the fragment's data.
        if (extension.fragmentOffset != 0) {
            chain.end = Ipv6ChainEnd::NonFirstFragment;
            break;
        }
    }
    chain.protocol = type;
    chain.transportOffset = offset;
    return chain;
}

}  // namespace trawlet
