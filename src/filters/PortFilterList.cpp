/*
 * Keeps the ordered port rules behind one mutex, so a match sees a whole list and never a
 * half-made edit. Every edit that succeeds bumps the version while the lock is still held, and
 * CopyRules reads the version under that same lock, so a copy and its version agree.
 */
#include "filters/PortFilterList.h"

#include <algorithm>
#include <mutex>

namespace trawlet {

// Callers already hold `lock`; taking it again here would deadlock on the non-recursive mutex.
bool PortFilterList::HasPort(std::uint16_t port) const
{
    return std::any_of(rules.begin(), rules.end(), [&](const PortFilterRule& r) { return r.port == port; });
}

bool PortFilterList::Add(std::uint16_t port, std::uint8_t pass)
{
    std::lock_guard guard(lock);
    if (HasPort(port))
        return false;
    rules.push_back({pass, port});
    Changed();
    return true;
}

bool PortFilterList::Remove(std::uint16_t port)
{
    std::lock_guard guard(lock);
    auto it = std::find_if(rules.begin(), rules.end(), [&](const PortFilterRule& r) { return r.port == port; });
    if (it == rules.end())
        return false;
    rules.erase(it);
    Changed();
    return true;
}

bool PortFilterList::Edit(std::size_t index, std::uint16_t port, std::uint8_t pass)
{
    std::lock_guard guard(lock);
    // A port already in the list is refused at any index, including `index` itself.
    if (index >= rules.size() || HasPort(port))
        return false;
    rules[index] = {pass, port};
    Changed();
    return true;
}

std::uint8_t PortFilterList::Match(std::uint16_t port) const
{
    std::lock_guard guard(lock);
    return MatchRules(rules, port);
}

std::uint8_t PortFilterList::MatchRules(std::span<const PortFilterRule> rules, std::uint16_t port)
{
    // Port 0 rules set the default (the last one wins); a rule for the port
    // itself decides at once.
    std::uint8_t answer = 0;
    // For example, with rules {port 0, pass 1} and {port 80, pass 0}, port 80 gives 0 and port 443
    // gives 1. With no port 0 rule, an unlisted port gives 0, block.
    for (const PortFilterRule& rule : rules) {
        if (rule.port == 0)
            answer = rule.pass;
        else if (rule.port == port)
            return rule.pass;
    }
    return answer;
}

std::uint64_t PortFilterList::CopyRules(std::vector<PortFilterRule>& into) const
{
    std::lock_guard guard(lock);
    into = rules;
    return version.load(std::memory_order_relaxed);
}

std::size_t PortFilterList::Count() const
{
    std::lock_guard guard(lock);
    return rules.size();
}

std::optional<PortFilterRule> PortFilterList::RuleAt(std::size_t index) const
{
    std::lock_guard guard(lock);
    if (index >= rules.size())
        return std::nullopt;
    return rules[index];
}

}  // namespace trawlet
