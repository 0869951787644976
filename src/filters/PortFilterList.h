#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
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

    std::size_t Count() const;
    std::optional<PortFilterRule> RuleAt(std::size_t index) const;

private:
    bool HasPort(std::uint16_t port) const;

    mutable std::mutex lock;
    std::vector<PortFilterRule> rules;
};

}  // namespace trawlet
