/*
 * Builds an address-to-name map from DNS replies. Learn reads only successful responses and takes
 * each A and AAAA record. It traces the record's owner back through CNAMEs to a question, and
 * Remember stores the pair under the lock. Once capacity is reached, Remember evicts the oldest
 * address first. NameOf, All and Clear use the same mutex, map and insertion-order deque.
 */
#include "programs/PeerNames.h"

#include <algorithm>
#include <string_view>

namespace trawlet {

namespace {

// DNS compares names without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so std::equal never reads past the end of b; e.g. "Host.LAN" and
    // "host.lan" compare equal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The name an address record answers for: walk the CNAMEs back from the
// record's owner to a question, at most as many steps as there are
// records (a loop of CNAMEs ends there too).
std::string AskedName(const DnsMessage& reply, const std::string& owner)
{
    std::string name = owner;
    // Capping the walk at the record count stops a cycle of CNAMEs from looping forever.
    for (std::size_t step = 0; step < reply.records.size(); ++step) {
        if (std::any_of(reply.questions.begin(), reply.questions.end(),
                        [&](const std::string& q) { return SameName(q, name); }))
            return name.empty() ? owner : name;
        // Finds the CNAME whose target is the current name, so each step moves from an alias
        // target back to the alias owner.
        const auto alias = std::find_if(reply.records.begin(), reply.records.end(), [&](const DnsRecord& r) {
            return r.type == kDnsTypeCname && SameName(r.target, name);
        });
        if (alias == reply.records.end())
            break;
        name = alias->name;
    }
    // No question leads here (an mDNS announcement, or extra records): the
    // record's own name.
    return owner;
}

}  // namespace

std::size_t PeerNames::Hash::operator()(const PeerAddress& address) const
{
    // The family flag gives a different starting value, so IPv4 and IPv6 addresses with the same
    // bytes start apart; each of the 16 bytes then folds in with multiplier 131.
    std::size_t h = address.ipv6 ? 0x9E3779B9U : 0;
    for (const auto byte : address.bytes)
        h = h * 131 + byte;
    return h;
}

void PeerNames::LearnFromPacket(std::uint8_t protocol, std::uint16_t sourcePort, std::uint16_t destinationPort,
                                std::span<const std::uint8_t> payload)
{
    for (const auto& reply : ReadDnsReplies(protocol, sourcePort, destinationPort, payload))
        Learn(reply);
}

void PeerNames::Learn(const DnsMessage& reply)
{
    // Queries and error replies are skipped: only responses with code 0 are read.
    if (!reply.response || reply.responseCode != 0)
        return;
    for (const auto& record : reply.records) {
        if (record.type != kDnsTypeA && record.type != kDnsTypeAaaa)
            continue;
        PeerAddress address;
        address.ipv6 = record.type == kDnsTypeAaaa;
        address.bytes = record.address;
        Remember(address, AskedName(reply, record.name));
    }
}

void PeerNames::Remember(const PeerAddress& address, const std::string& name)
{
    // A capacity of 0 disables learning, and empty names are never stored, so NameOf never returns
    // an empty string.
    if (capacity == 0 || name.empty())
        return;
    const std::scoped_lock lock(mutex);
    const auto known = names.find(address);
    if (known != names.end()) {
        // A new name for a known address replaces the old one but keeps its place in order, so
        // eviction still follows when the address was first learned.
        known->second = name;
        return;
    }
    // names and order always hold the same addresses, so the front of order is the oldest key
    // still in the map.
    if (names.size() >= capacity) {
        names.erase(order.front());
        order.pop_front();
    }
    names.emplace(address, name);
    order.push_back(address);
}

std::optional<std::string> PeerNames::NameOf(const PeerAddress& address) const
{
    const std::scoped_lock lock(mutex);
    const auto known = names.find(address);
    if (known == names.end())
        return std::nullopt;
    return known->second;
}

std::vector<PeerName> PeerNames::All() const
{
    const std::scoped_lock lock(mutex);
    std::vector<PeerName> all;
    all.reserve(order.size());
    for (const auto& address : order)
        all.push_back({address, names.at(address)});
    return all;
}

void PeerNames::Clear()
{
    const std::scoped_lock lock(mutex);
    names.clear();
    order.clear();
}

}  // namespace trawlet
