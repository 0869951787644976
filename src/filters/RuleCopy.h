#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace trawlet {

// A thread's own copy of a rule list (IpFilterList, PortFilterList), for
// matching every datagram without the list's lock: taken again, under the
// lock, only when the list has changed since. An edit made while a datagram
// is matched counts from the next datagram, as it would with the lock.
template <typename List, typename Rule>
class RuleCopy final {
public:
    std::span<const Rule> Of(const List& list)
    {
        if (!taken || list.Version() != version) {
            version = list.CopyRules(rules);
            taken = true;
        }
        return rules;
    }

private:
    std::vector<Rule> rules;
    std::uint64_t version = 0;
    bool taken = false;
};

}  // namespace trawlet
