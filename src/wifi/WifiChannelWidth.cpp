#include "wifi/WifiChannelWidth.h"

#include <cstdlib>
#include <optional>

namespace trawlet {
namespace {

constexpr std::uint8_t kElementHtOperation = 61;
constexpr std::uint8_t kElementVhtOperation = 192;
constexpr std::uint8_t kElementExtension = 255;
constexpr std::uint8_t kExtensionHeOperation = 36;

// HE Operation Parameters (3 bytes), BSS Color Information, Basic HE-MCS And
// NSS Set (2 bytes); then the optional parts the parameters announce.
constexpr std::size_t kHeFixed = 6;
constexpr std::uint32_t kHeVhtInfoPresent = 1U << 14;
constexpr std::uint32_t kHeCoHostedBss = 1U << 15;
constexpr std::uint32_t kHe6GhzInfoPresent = 1U << 17;

struct Elements {
    std::optional<std::span<const std::uint8_t>> ht, vht, he;
};

// The first of each; an element cut off by the end of the bytes is not read.
Elements Find(std::span<const std::uint8_t> elements)
{
    Elements found;
    std::size_t at = 0;
    while (elements.size() - at >= 2) {
        const std::size_t length = elements[at + 1];
        if (elements.size() - at - 2 < length)
            break;
        const auto body = elements.subspan(at + 2, length);
        if (elements[at] == kElementHtOperation && !found.ht)
            found.ht = body;
        else if (elements[at] == kElementVhtOperation && !found.vht)
            found.vht = body;
        else if (elements[at] == kElementExtension && !body.empty() && body[0] == kExtensionHeOperation && !found.he)
            found.he = body.subspan(1);
        at += 2 + length;
    }
    return found;
}

std::uint32_t ChannelMhz(std::uint32_t channel, std::uint32_t base)
{
    return base + 5 * channel;
}

// Channel width 1 of a VHT operation, and width 3 of a 6 GHz operation:
// segment 1 says 160 MHz (8 channels from segment 0, the 160's centre) or
// 80+80 (farther); without it, 80 MHz at segment 0.
WifiChannelSpan EightyOrMore(std::uint32_t segment0, std::uint32_t segment1, std::uint32_t base)
{
    if (segment1 == 0)
        return {80, ChannelMhz(segment0, base), 0};
    const int apart = std::abs(static_cast<int>(segment1) - static_cast<int>(segment0));
    if (apart == 8)
        return {160, ChannelMhz(segment1, base), 0};
    if (apart > 16)
        return {160, ChannelMhz(segment0, base), ChannelMhz(segment1, base)};
    return {80, ChannelMhz(segment0, base), 0};
}

std::optional<WifiChannelSpan> From6GhzOperation(std::span<const std::uint8_t> he)
{
    if (he.size() < kHeFixed)
        return std::nullopt;
    const std::uint32_t parameters = he[0] | he[1] << 8 | he[2] << 16;
    if ((parameters & kHe6GhzInfoPresent) == 0)
        return std::nullopt;
    std::size_t at = kHeFixed;
    if (parameters & kHeVhtInfoPresent)
        at += 3;
    if (parameters & kHeCoHostedBss)
        at += 1;
    // Primary channel, control, segment 0, segment 1, minimum rate.
    if (he.size() < at + 5)
        return std::nullopt;
    constexpr std::uint32_t k6GhzBase = 5950;
    const std::uint32_t primary = he[at];
    const std::uint32_t segment0 = he[at + 2];
    const std::uint32_t segment1 = he[at + 3];
    switch (he[at + 1] & 0x03) {
    case 0: return WifiChannelSpan{20, ChannelMhz(primary, k6GhzBase), 0};
    case 1: return WifiChannelSpan{40, ChannelMhz(segment0, k6GhzBase), 0};
    case 2: return WifiChannelSpan{80, ChannelMhz(segment0, k6GhzBase), 0};
    default: {
        WifiChannelSpan span = EightyOrMore(segment0, segment1, k6GhzBase);
        return span.widthMhz == 160 ? std::optional(span) : std::nullopt;
    }
    }
}

std::optional<WifiChannelSpan> FromVhtOperation(std::span<const std::uint8_t> vht)
{
    // Channel width, segment 0, segment 1, basic MCS set.
    if (vht.size() < 3)
        return std::nullopt;
    constexpr std::uint32_t k5GhzBase = 5000;
    const std::uint32_t segment0 = vht[1];
    const std::uint32_t segment1 = vht[2];
    switch (vht[0]) {
    case 1: return EightyOrMore(segment0, segment1, k5GhzBase);
    case 2: return WifiChannelSpan{160, ChannelMhz(segment0, k5GhzBase), 0};  // segment 0 is the centre
    case 3: return WifiChannelSpan{160, ChannelMhz(segment0, k5GhzBase), ChannelMhz(segment1, k5GhzBase)};
    default: return std::nullopt;  // 20 or 40 MHz: the HT operation says which
    }
}

std::optional<WifiChannelSpan> FromHtOperation(std::uint32_t primaryMhz, std::span<const std::uint8_t> ht)
{
    // Primary channel, then: secondary channel offset (bits 0-1), STA
    // channel width (bit 2).
    if (ht.size() < 2)
        return std::nullopt;
    const bool anyWidth = (ht[1] & 0x04) != 0;
    const unsigned offset = ht[1] & 0x03;
    if (anyWidth && offset == 1)
        return WifiChannelSpan{40, primaryMhz + 10, 0};
    if (anyWidth && offset == 3)
        return WifiChannelSpan{40, primaryMhz - 10, 0};
    return WifiChannelSpan{20, primaryMhz, 0};
}

}  // namespace

WifiChannelSpan WifiChannelSpanOf(std::uint32_t primaryMhz, std::span<const std::uint8_t> elements)
{
    const Elements found = Find(elements);
    if (found.he) {
        if (const auto span = From6GhzOperation(*found.he))
            return *span;
    }
    const std::optional<WifiChannelSpan> ht = found.ht ? FromHtOperation(primaryMhz, *found.ht) : std::nullopt;
    // A VHT operation widens only a channel its HT operation made 40 MHz wide.
    if (found.vht && ht && ht->widthMhz == 40) {
        if (const auto span = FromVhtOperation(*found.vht))
            return *span;
    }
    return ht.value_or(WifiChannelSpan{20, primaryMhz, 0});
}

WifiChannelSpan WifiChannelSpanOfBssidExIes(std::uint32_t dsConfigKhz, std::span<const std::uint8_t> ies)
{
    constexpr std::size_t kFixedFields = 12;
    return WifiChannelSpanOf(dsConfigKhz / 1000,
                             ies.size() < kFixedFields ? ies.subspan(0, 0) : ies.subspan(kFixedFields));
}

}  // namespace trawlet
