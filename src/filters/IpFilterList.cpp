/*
 * Keeps the IP rules behind one mutex. Add and Edit validate and parse a pattern before taking the
 * lock, and each change bumps the version inside it. Readers either match under the lock or copy
 * the rules together with their version and match the copy with MatchRules.
 */
#include "filters/IpFilterList.h"

#include <algorithm>
#include <mutex>

namespace trawlet {
namespace {

bool IsAllWildcard(const IpOctets& octets)
{
    return std::all_of(octets.begin(), octets.end(), [](std::int16_t o) { return o == kWildcardOctet; });
}

// An octet from a valid pattern is -1 or 0 to 255, so a non-wildcard field matches only the same
// address byte.
bool Covers(const IpOctets& rule, const IpAddressBytes& address)
{
    for (std::size_t i = 0; i < rule.size(); ++i) {
        if (rule[i] != kWildcardOctet && rule[i] != address[i])
            return false;
    }
    return true;
}

}  // namespace

bool IpFilterList::HasPattern(std::string_view pattern) const
{
    return std::any_of(rules.begin(), rules.end(), [&](const IpFilterRule& r) { return r.pattern == pattern; });
}

bool IpFilterList::Add(std::string pattern, std::uint8_t pass)
{
    if (!IsValidIpPattern(pattern))
        return false;
    IpFilterRule rule{pass, std::move(pattern), {}};
    ParseIpPattern(rule.pattern, rule.octets);

    std::lock_guard guard(lock);
    if (HasPattern(rule.pattern))
        return false;
    rules.push_back(std::move(rule));
    Changed();
    return true;
}

bool IpFilterList::Remove(std::string_view pattern)
{
    std::lock_guard guard(lock);
    auto it = std::find_if(rules.begin(), rules.end(), [&](const IpFilterRule& r) { return r.pattern == pattern; });
    if (it == rules.end())
        return false;
    rules.erase(it);
    Changed();
    return true;
}

bool IpFilterList::Edit(std::size_t index, std::string pattern, std::uint8_t pass)
{
    if (!IsValidIpPattern(pattern))
        return false;
    IpOctets octets{};
    ParseIpPattern(pattern, octets);

    std::lock_guard guard(lock);
    // The rule's own text counts as a duplicate too: an edit to the same
    // text changes nothing and says so.
    if (index >= rules.size() || HasPattern(pattern))
        return false;
    rules[index] = IpFilterRule{pass, std::move(pattern), octets};
    Changed();
    return true;
}

std::string IpFilterList::PatternAt(std::size_t index) const
{
    std::lock_guard guard(lock);
    return index < rules.size() ? rules[index].pattern : std::string();
}

std::uint8_t IpFilterList::Match(const IpAddressBytes& address) const
{
    std::lock_guard guard(lock);
    return MatchRules(rules, address);
}

std::uint8_t IpFilterList::MatchRules(std::span<const IpFilterRule> rules, const IpAddressBytes& address)
{
    // Specific rules decide in list order; the last all-wildcard rule is the
    // default when none of them matches.
    std::uint8_t answer = 0;
    for (const IpFilterRule& rule : rules) {
        if (IsAllWildcard(rule.octets))
            answer = rule.pass;
        else if (Covers(rule.octets, address))
            return rule.pass;
    }
    return answer;
}

std::uint64_t IpFilterList::CopyRules(std::vector<IpFilterRule>& into) const
{
    std::lock_guard guard(lock);
    into = rules;
    // Changed only runs under this lock, so the version read here is the one that belongs to the
    // rules just copied.
    return version.load(std::memory_order_relaxed);
}

std::size_t IpFilterList::Count() const
{
    std::lock_guard guard(lock);
    return rules.size();
}

std::optional<IpFilterRule> IpFilterList::RuleAt(std::size_t index) const
{
    std::lock_guard guard(lock);
    if (index >= rules.size())
        return std::nullopt;
    return rules[index];
}

}  // namespace trawlet
