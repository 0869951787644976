// Arbitrary texts into the pattern functions and rule edits, each followed by
// matches. Input: lines; the first byte of a line picks the operation.

#include <cstdint>
#include <string>
#include <string_view>

#include "filters/FilterSet.h"

using namespace trawlet;

namespace {

void Require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Checks that each stored rule's pattern passes the validator, parses back to exactly its stored
// octets, has only wildcard or 0 to 255 octets, and appears nowhere later in the list.
void CheckInvariants(const IpFilterList& list)
{
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const IpFilterRule rule = *list.RuleAt(i);
        Require(IsValidIpPattern(rule.pattern));
        IpOctets parsed{};
        Require(ParseIpPattern(rule.pattern, parsed) && parsed == rule.octets);
        for (std::int16_t o : rule.octets)
            Require(o == kWildcardOctet || (o >= 0 && o <= 255));
        for (std::size_t j = i + 1; j < list.Count(); ++j)
            Require(list.PatternAt(j) != rule.pattern);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FilterSet filters;
    AddDefaultRules(filters);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty())
            continue;
        const char op = line[0];
        const std::string text(line.substr(1));
        // The port comes from the text's first two bytes, high byte first: text "\x01\x02" gives
        // 0x0102, which is 258; shorter text gives 0.
        const std::uint16_t port = text.size() >= 2 ? static_cast<std::uint16_t>(text[0] << 8 | (text[1] & 0xFF)) : 0;
        const std::uint8_t pass = op & 1;
        // The edit index is the first byte mod 4, so 0 to 3, which can lie past the list's end.
        const std::size_t index = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 4;

        IpOctets octets{};
        const bool valid = IsValidIpPattern(text);
        const bool parses = ParseIpPattern(text, octets);
        // A pattern the validator accepts must also parse.
        Require(!valid || parses);
        switch (op % 6) {
        // With text that is not a valid pattern, the results of Add and Edit must come out as
        // false or zero.
        case 0: Require(filters.ipRules.Add(text, pass) <= valid); break;
        case 1: filters.ipRules.Remove(text); break;
        case 2: Require(filters.ipRules.Edit(index, text, pass) <= valid); break;
        case 3: filters.portRules.Add(port, pass); break;
        case 4: filters.portRules.Edit(index, port, pass); break;
        default: filters.portRules.Remove(port); break;
        }
        // The IP list is rechecked after every operation, port edits included.
        CheckInvariants(filters.ipRules);
        // Up to the first four text bytes form the address; the rest stay zero.
        IpAddressBytes address{};
        for (std::size_t i = 0; i < address.size() && i < text.size(); ++i)
            address[i] = static_cast<std::uint8_t>(text[i]);
        // Match never gives more than 1, for this address and for a fixed one.
        Require(filters.ipRules.Match(address) <= 1);
        Require(filters.ipRules.Match({10, 0, 0, 1}) <= 1);
        Require(filters.portRules.Match(port) <= 1);
    }
    return 0;
}
