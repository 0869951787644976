#pragma once

// The parts of a DNS message that name peers: the questions and the A, AAAA
// and CNAME records of the answer and additional sections. A pure reader:
// a message that is malformed anywhere (a count that runs past the end, a
// name pointer that does not point back, a name longer than DNS allows) is
// refused whole.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trawlet {

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeCname = 5;
inline constexpr std::uint16_t kDnsTypeAaaa = 28;

struct DnsRecord {
    std::string name;
    std::uint16_t type = 0;
    std::uint32_t ttl = 0;
    std::array<std::uint8_t, 16> address{};  // A: the first four bytes
    std::string target;                      // CNAME
};

struct DnsMessage {
    std::uint16_t id = 0;
    bool response = false;
    std::uint8_t responseCode = 0;
    std::vector<std::string> questions;
    std::vector<DnsRecord> records;  // A, AAAA and CNAME only, in message order
};

// Names as text: labels joined by '.', a byte outside the printable ASCII
// range, a '.' or a '\' inside a label written as \DDD (as zone files do).
std::optional<DnsMessage> ReadDnsMessage(std::span<const std::uint8_t> message);

// The DNS messages a TCP or UDP payload carries as a reply: UDP from port
// 53 or mDNS between ports 5353 is one message; TCP from port 53 is a
// sequence of messages each behind a two-byte length (a message cut at the
// segment's end is left out). Queries (QR clear) are left out.
std::vector<DnsMessage> ReadDnsReplies(std::uint8_t protocol, std::uint16_t sourcePort, std::uint16_t destinationPort,
                                       std::span<const std::uint8_t> payload);

}  // namespace trawlet
