#pragma once

// Names of peers, learned only from the DNS replies this machine receives:
// never a query of our own. An address gets the name that was asked for
// (the CNAME chain followed back to the question), or for an mDNS
// announcement without a question the record's own name. Bounded: beyond
// `capacity` addresses the oldest learned goes first. Learn runs on a
// receive thread, lookups on the window thread: one short lock.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "programs/DnsMessageReader.h"

namespace trawlet {

struct PeerAddress {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4: the first four

    friend bool operator==(const PeerAddress&, const PeerAddress&) = default;

    static PeerAddress Ipv4(const std::array<std::uint8_t, 4>& address)
    {
        PeerAddress peer;
        std::copy(address.begin(), address.end(), peer.bytes.begin());
        return peer;
    }
};

struct PeerName {
    PeerAddress address;
    std::string name;
};

class PeerNames final {
public:
    explicit PeerNames(std::size_t capacity = 4096) : capacity(capacity) {}

    // Learns from one packet's payload when it is a DNS reply (see
    // ReadDnsReplies); anything else costs a port comparison.
    void LearnFromPacket(std::uint8_t protocol, std::uint16_t sourcePort, std::uint16_t destinationPort,
                         std::span<const std::uint8_t> payload);
    void Learn(const DnsMessage& reply);

    std::optional<std::string> NameOf(const PeerAddress& address) const;
    // Every name known, oldest learned first (for a saved capture).
    std::vector<PeerName> All() const;
    void Clear();

private:
    struct Hash {
        std::size_t operator()(const PeerAddress& address) const;
    };
    void Remember(const PeerAddress& address, const std::string& name);

    std::size_t capacity;
    mutable std::mutex mutex;
    std::unordered_map<PeerAddress, std::string, Hash> names;
    std::deque<PeerAddress> order;  // learned first, first
};

}  // namespace trawlet
