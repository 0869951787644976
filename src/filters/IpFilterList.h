#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filters/IpFilterRule.h"

namespace trawlet {

// Ordered IP rules, each pattern parsed once when it is added or edited.
// Matches run on every receive thread while the window
// thread edits, so each whole match and each whole edit holds the list's lock.
// A thread that matches every datagram keeps a copy instead (RuleCopy),
// taken again when the list's version has moved.
class IpFilterList final {
public:
    bool Add(std::string pattern, std::uint8_t pass);
    bool Remove(std::string_view pattern);
    bool Edit(std::size_t index, std::string pattern, std::uint8_t pass);
    std::string PatternAt(std::size_t index) const;
    // The pass value of the rule that decides for the address; 0 when none does.
    std::uint8_t Match(const IpAddressBytes& address) const;
    // The same answer from a copy of the rules.
    static std::uint8_t MatchRules(std::span<const IpFilterRule> rules, const IpAddressBytes& address);

    // Moves on with every change.
    std::uint64_t Version() const { return version.load(std::memory_order_acquire); }
    // The rules and the version they are.
    std::uint64_t CopyRules(std::vector<IpFilterRule>& into) const;

    std::size_t Count() const;
    std::optional<IpFilterRule> RuleAt(std::size_t index) const;

private:
    bool HasPattern(std::string_view pattern) const;

    void Changed() { version.fetch_add(1, std::memory_order_release); }

    mutable std::mutex lock;
    std::vector<IpFilterRule> rules;
    std::atomic<std::uint64_t> version{0};
};

}  // namespace trawlet
