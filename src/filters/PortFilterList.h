#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "filters/PortFilterRule.h"

namespace trawlet {

// Ordered port rules, locked like IpFilterList: whole matches against whole edits.
class PortFilterList final {
public:
    bool Add(std::uint16_t port, std::uint8_t pass);
    bool Remove(std::uint16_t port);
    bool Edit(std::size_t index, std::uint16_t port, std::uint8_t pass);
    std::uint8_t Match(std::uint16_t port) const;
    // The same answer from a copy of the rules.
    static std::uint8_t MatchRules(std::span<const PortFilterRule> rules, std::uint16_t port);

    // Moves on with every change.
    std::uint64_t Version() const { return version.load(std::memory_order_acquire); }
    // The rules and the version they are.
    std::uint64_t CopyRules(std::vector<PortFilterRule>& into) const;

    std::size_t Count() const;
    std::optional<PortFilterRule> RuleAt(std::size_t index) const;

private:
    bool HasPort(std::uint16_t port) const;

    void Changed() { version.fetch_add(1, std::memory_order_release); }

    mutable std::mutex lock;
    std::vector<PortFilterRule> rules;
    std::atomic<std::uint64_t> version{0};
};

}  // namespace trawlet
