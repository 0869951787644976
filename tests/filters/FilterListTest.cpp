/*
 * Exercises the IP and port lists a FilterSet holds: table-driven matching, editing that refuses
 * duplicates, bad text and bad indexes, and agreement of RuleCopy with the lists. In the
 * concurrency test three threads match against the list and one against a RuleCopy while the main
 * thread keeps editing rule 0, so a torn rule shows up as a wrong answer. The last test applies a
 * script of changes to one FilterSet and, after each change, compares what the copies answer with
 * what the lists answer.
 */
#include "filters/FilterSet.h"
#include "filters/RuleCopy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace trawlet {
namespace {

// One IP rule to add: the pattern text as Add takes it and the answer it gives, 1 to pass and 0 to
// block.
struct IpRuleSpec {
    std::string pattern;
    std::uint8_t pass;
};

struct IpMatchCase {
    const char* name;
    std::vector<IpRuleSpec> rules;
    std::vector<std::pair<IpAddressBytes, std::uint8_t>> answers;  // address -> expected
};

const IpMatchCase kIpMatches[] = {
    {"empty list blocks everything", {}, {{{1, 2, 3, 4}, 0}, {{0, 0, 0, 0}, 0}}},
    {"default rule passes everything", {{"*.*.*.*", 1}}, {{{1, 2, 3, 4}, 1}, {{255, 255, 255, 255}, 1}}},
    {"specific block before default", {{"*.*.*.*", 1}, {"10.0.0.1", 0}}, {{{10, 0, 0, 1}, 0}, {{10, 0, 0, 2}, 1}}},
    {"specific block after default", {{"10.0.0.1", 0}, {"*.*.*.*", 1}}, {{{10, 0, 0, 1}, 0}, {{10, 0, 0, 2}, 1}}},
    {"wildcard tail", {{"10.*.*.*", 1}}, {{{10, 1, 2, 3}, 1}, {{11, 1, 2, 3}, 0}}},
    {"first specific rule decides", {{"1.2.3.4", 1}, {"01.2.3.4", 0}}, {{{1, 2, 3, 4}, 1}}},
    {"last all-wildcard rule is the default", {{"*.*.*.*", 1}, {"*..*.*.*", 0}}, {{{9, 9, 9, 9}, 0}}},
    {"rule fields read as atoi reads them", {{"1..2.3.004", 1}}, {{{1, 2, 3, 4}, 1}, {{1, 2, 3, 5}, 0}}},
};

TEST(IpFilterList, MatchTable)
{
    for (const IpMatchCase& c : kIpMatches) {
        SCOPED_TRACE(c.name);
        IpFilterList list;
        for (const IpRuleSpec& r : c.rules)
            ASSERT_TRUE(list.Add(r.pattern, r.pass)) << r.pattern;
        for (const auto& [address, expected] : c.answers)
            EXPECT_EQ(list.Match(address), expected)
                << int(address[0]) << "." << int(address[1]) << "." << int(address[2]) << "." << int(address[3]);
    }
}

struct PortMatchCase {
    const char* name;
    std::vector<PortFilterRule> rules;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> answers;
};

// Rules are brace-initialised in PortFilterRule's member order, which these rows use as pass then
// port. So {1, 0} passes on port 0, which answers every port no other rule names, and {0, 80}
// blocks port 80 alone.
const PortMatchCase kPortMatches[] = {
    {"empty list blocks everything", {}, {{80, 0}, {0, 0}}},
    {"port 0 passes everything", {{1, 0}}, {{0, 1}, {80, 1}, {65535, 1}}},
    {"specific block", {{1, 0}, {0, 80}}, {{80, 0}, {81, 1}}},
    {"specific pass before block-all", {{1, 443}, {0, 0}}, {{443, 1}, {80, 0}}},
};

TEST(PortFilterList, MatchTable)
{
    for (const PortMatchCase& c : kPortMatches) {
        SCOPED_TRACE(c.name);
        PortFilterList list;
        for (const PortFilterRule& r : c.rules)
            ASSERT_TRUE(list.Add(r.port, r.pass));
        for (const auto& [port, expected] : c.answers)
            EXPECT_EQ(list.Match(port), expected) << port;
    }
}

std::vector<std::string> Patterns(const IpFilterList& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.Count(); ++i)
        out.push_back(list.PatternAt(i));
    return out;
}

TEST(IpFilterList, EditingKeepsPatternsUniqueAndValid)
{
    FilterSet filters;
    AddDefaultRules(filters);
    IpFilterList& ip = filters.ipRules;

    // AddDefaultRules leaves the single rule "*.*.*.*" with pass 1, and each refused change in
    // this block must leave exactly that, as the checks after it show.
    EXPECT_FALSE(ip.Add("*.*.*.*", 0)) << "duplicate of the default rule";
    EXPECT_FALSE(ip.Add("1.2.3", 1));
    EXPECT_FALSE(ip.Edit(0, "*.*.*.*", 0)) << "edit to the rule's own text";
    EXPECT_FALSE(ip.Edit(1, "1.2.3.4", 1)) << "index past the end";
    EXPECT_FALSE(ip.Edit(0, "300.1.1.1", 1));
    EXPECT_EQ(Patterns(ip), std::vector<std::string>{"*.*.*.*"});
    EXPECT_EQ(ip.RuleAt(0)->pass, 1);

    ASSERT_TRUE(ip.Edit(0, "10.*.*.*", 0));
    EXPECT_EQ(ip.RuleAt(0)->pass, 0);
    // Wildcard octets are stored as -1 in the parsed rule.
    EXPECT_EQ(ip.RuleAt(0)->octets, (IpOctets{10, -1, -1, -1}));
    ASSERT_TRUE(ip.Add("*.*.*.*", 1)) << "allowed again once the default was edited away";
    // Text is kept as typed and the octets are parsed from it: "1..2.3.4" keeps its double dot but
    // holds 1, 2, 3, 4.
    ASSERT_TRUE(ip.Add("1..2.3.4", 1));
    EXPECT_EQ(Patterns(ip), (std::vector<std::string>{"10.*.*.*", "*.*.*.*", "1..2.3.4"}));
    EXPECT_EQ(ip.RuleAt(2)->octets, (IpOctets{1, 2, 3, 4}));

    EXPECT_FALSE(ip.Remove("1.2.3.4")) << "removal compares the text, not the parse";
    EXPECT_TRUE(ip.Remove("1..2.3.4"));
    EXPECT_TRUE(ip.Remove("10.*.*.*"));
    EXPECT_EQ(Patterns(ip), std::vector<std::string>{"*.*.*.*"});
    // An index past the end gives an empty pattern and no rule rather than failing.
    EXPECT_EQ(ip.PatternAt(5), "");
    EXPECT_FALSE(ip.RuleAt(5).has_value());
}

TEST(PortFilterList, EditingKeepsPortsUnique)
{
    FilterSet filters;
    AddDefaultRules(filters);
    PortFilterList& ports = filters.portRules;

    // Ports are unique by number alone: the default rule holds port 0, so adding port 0 is refused
    // whatever the pass flag.
    EXPECT_FALSE(ports.Add(0, 0));
    EXPECT_FALSE(ports.Edit(0, 0, 0)) << "edit to the rule's own port";
    EXPECT_FALSE(ports.Edit(3, 80, 1));
    ASSERT_TRUE(ports.Add(80, 0));
    EXPECT_FALSE(ports.Edit(1, 0, 1)) << "port 0 is taken by rule 0";
    ASSERT_TRUE(ports.Edit(1, 443, 1));
    EXPECT_EQ(ports.RuleAt(1)->port, 443);
    EXPECT_EQ(ports.RuleAt(1)->pass, 1);
    EXPECT_FALSE(ports.Remove(80));
    EXPECT_TRUE(ports.Remove(0));
    EXPECT_EQ(ports.Count(), 1u);
    EXPECT_EQ(ports.Match(1), 0) << "no port-0 rule left: unknown ports are blocked";
}

// Matches on several threads while the window thread edits: each match sees
// a rule before or after an edit, never the new octets with the old flag,
// whether it asks the list or a receive thread's copy of it (taken again
// under the list's lock).
// Rule 0 flips between 10.0.0.1 (pass) and 10.0.0.2 (block) behind a passing
// default, so 10.0.0.1 is answered 1 in both states and 0 only by a torn read.
TEST(IpFilterList, MatchNeverSeesHalfAnEdit)
{
    IpFilterList list;
    ASSERT_TRUE(list.Add("10.0.0.1", 1));
    ASSERT_TRUE(list.Add("*.*.*.*", 1));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (list.Match({10, 0, 0, 1}) != 1)
                    torn.fetch_add(1);
            }
        });
    }
    readers.emplace_back([&] {
        RuleCopy<IpFilterList, IpFilterRule> copy;
        while (!stop.load()) {
            if (IpFilterList::MatchRules(copy.Of(list), {10, 0, 0, 1}) != 1)
                torn.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const bool second = i % 2 == 0;
        ASSERT_TRUE(list.Edit(0, second ? "10.0.0.2" : "10.0.0.1", second ? 0 : 1));
    }
    // stop is set only after the last edit, and torn is read only after every join, so every
    // reader has finished counting.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
}

// A receive thread's copy of the rules answers as the lists do after every
// kind of change, and a change that is refused leaves it as it was.
TEST(RuleCopy, FollowsEveryChange)
{
    FilterSet filters;
    RuleCopy<IpFilterList, IpFilterRule> ipCopy;
    RuleCopy<PortFilterList, PortFilterRule> portCopy;
    // Step 3 turns rule 0, the default, into 10.*.*.* blocking, so from then on no IP rule passes
    // 192.168.1.1. Step 5 differs only in pass from a rule already there and is refused, since
    // texts are unique.
    const std::vector<std::function<void()>> changes = {
        [&] { AddDefaultRules(filters); },
        [&] { filters.ipRules.Add("10.0.0.1", 0); },
        [&] { filters.portRules.Add(53, 0); },
        [&] { filters.ipRules.Edit(0, "10.*.*.*", 0); },
        [&] { filters.portRules.Edit(0, 80, 1); },
        [&] { filters.ipRules.Add("10.0.0.1", 1); },  // refused: already there
        [&] { filters.ipRules.Remove("10.*.*.*"); },
        [&] { filters.portRules.Remove(53); },
        [&] { filters.ipRules.Remove("10.0.0.1"); },
    };
    const IpAddressBytes addresses[] = {{10, 0, 0, 1}, {10, 9, 9, 9}, {192, 168, 1, 1}};
    const std::uint16_t ports[] = {0, 53, 80, 443};
    for (std::size_t step = 0; step < changes.size(); ++step) {
        changes[step]();
        for (const IpAddressBytes& address : addresses)
            EXPECT_EQ(IpFilterList::MatchRules(ipCopy.Of(filters.ipRules), address), filters.ipRules.Match(address))
                << "after change " << step;
        for (const std::uint16_t port : ports)
            EXPECT_EQ(PortFilterList::MatchRules(portCopy.Of(filters.portRules), port), filters.portRules.Match(port))
                << "after change " << step << ", port " << port;
    }
}

}  // namespace
}  // namespace trawlet
