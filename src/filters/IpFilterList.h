#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/IpFilterRule.h"

namespace trawlet {

// Ordered IP rules, each pattern parsed once when it is added or edited.
// Matches run on every receive thread while the window
// thread edits, so each whole match and each whole edit holds the list's lock.
class IpFilterList final {
public:
    bool Add(std::string pattern, std::uint8_t pass);
    bool Remove(std::string_view pattern);
    bool Edit(std::size_t index, std::string pattern, std::uint8_t pass);
    std::string PatternAt(std::size_t index) const;
    // The pass value of the rule that decides for the address; 0 when none does.
    std::uint8_t Match(const IpAddressBytes& address) const;

    std::size_t Count() const;
    std::optional<IpFilterRule> RuleAt(std::size_t index) const;

private:
    bool HasPattern(std::string_view pattern) const;

    mutable std::mutex lock;
    std::vector<IpFilterRule> rules;
};

}  // namespace trawlet
