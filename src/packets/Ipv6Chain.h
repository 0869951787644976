#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace trawlet {

// Next header values the chain walk knows.
namespace ipv6 {
inline constexpr std::uint8_t kHopByHop = 0;
inline constexpr std::uint8_t kTcp = 6;
inline constexpr std::uint8_t kUdp = 17;
inline constexpr std::uint8_t kRouting = 43;
inline constexpr std::uint8_t kFragment = 44;
inline constexpr std::uint8_t kEsp = 50;
inline constexpr std::uint8_t kAuthentication = 51;
inline constexpr std::uint8_t kNoNextHeader = 59;
inline constexpr std::uint8_t kDestinationOptions = 60;
}  // namespace ipv6

// One extension header met on the way to the transport header.
struct Ipv6Extension {
    std::uint8_t type;
    std::uint32_t offset;  // from the start of the datagram
    std::uint32_t length;  // in bytes, as its own length field gives it
    // Fragment headers only.
    std::uint16_t fragmentOffset;  // in units of 8 bytes
    std::uint8_t moreFragments;    // the M flag, 0 or 1
};

// Why the walk stopped.
enum class Ipv6ChainEnd : std::uint8_t {
    Tcp,
    Udp,
    NonFirstFragment,  // what follows is the middle of an upper-layer packet
    Esp,               // encrypted from here on
    NoNextHeader,
    UnknownHeader,
    Cut,  // a header runs past the datagram's end
};

struct Ipv6Chain {
    static constexpr std::size_t kListed = 16;

    Ipv6ChainEnd end = Ipv6ChainEnd::Cut;
    // The next header value the walk stopped on (6 or 17 when it reached
    // TCP or UDP); for a cut header, the type of the header cut; 0 when the
    // fixed header itself is cut.
    std::uint8_t protocol = 0;
    // Where the transport header starts; when there is none, where the
    // bytes after the last header read start.
    std::uint32_t transportOffset = 0;
    // The 40-byte header and its payload as far as captured. A payload length
    // of 0 (a jumbogram or an offloaded super-packet) leaves the captured size.
    std::uint32_t datagramLength = 0;
    // Every extension header read; the first kListed of them are listed.
    std::uint32_t extensionCount = 0;
    std::array<Ipv6Extension, kListed> extensions{};

    bool ReachedTransport() const { return end == Ipv6ChainEnd::Tcp || end == Ipv6ChainEnd::Udp; }
    // The bytes after the last header read (the transport header included).
    std::uint32_t BytesAfterHeaders() const { return datagramLength - transportOffset; }
};

// Follows the next header fields from the fixed header through Hop-by-Hop,
// Routing, Fragment, Destination Options and Authentication headers. Every
// header is read only when the whole of it lies within the datagram; the
// bytes past `datagram` are never touched.
Ipv6Chain WalkIpv6Chain(std::span<const std::uint8_t> datagram);

}  // namespace trawlet
