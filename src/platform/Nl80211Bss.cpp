#include "platform/Nl80211Bss.h"

#include <linux/nl80211.h>
#include <netlink/attr.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace trawlet {

std::optional<Nl80211Bss> ParseNl80211Bss(const std::uint8_t* attributes, std::size_t size)
{
    if (attributes == nullptr || size > std::size_t(std::numeric_limits<int>::max()))
        return std::nullopt;

    nla_policy policy[NL80211_BSS_MAX + 1] = {};
    policy[NL80211_BSS_BSSID] = {NLA_UNSPEC, 6, 0};
    policy[NL80211_BSS_FREQUENCY] = {NLA_U32, 0, 0};
    policy[NL80211_BSS_FREQUENCY_OFFSET] = {NLA_U32, 0, 0};
    policy[NL80211_BSS_BEACON_INTERVAL] = {NLA_U16, 0, 0};
    policy[NL80211_BSS_CAPABILITY] = {NLA_U16, 0, 0};
    policy[NL80211_BSS_TSF] = {NLA_U64, 0, 0};
    policy[NL80211_BSS_BEACON_TSF] = {NLA_U64, 0, 0};
    policy[NL80211_BSS_SIGNAL_MBM] = {NLA_U32, 0, 0};
    policy[NL80211_BSS_SIGNAL_UNSPEC] = {NLA_U8, 0, 0};
    policy[NL80211_BSS_STATUS] = {NLA_U32, 0, 0};

    nlattr* found[NL80211_BSS_MAX + 1] = {};
    // libnl only reads through the pointer; its interface just lacks the const.
    auto* head = reinterpret_cast<nlattr*>(const_cast<std::uint8_t*>(attributes));
    if (nla_parse(found, NL80211_BSS_MAX, head, static_cast<int>(size), policy) < 0)
        return std::nullopt;
    if (found[NL80211_BSS_BSSID] == nullptr)
        return std::nullopt;

    Nl80211Bss bss;
    std::memcpy(bss.bssid.data(), nla_data(found[NL80211_BSS_BSSID]), bss.bssid.size());
    if (found[NL80211_BSS_FREQUENCY] != nullptr)
        bss.frequencyKhz = nla_get_u32(found[NL80211_BSS_FREQUENCY]) * 1000;
    if (found[NL80211_BSS_FREQUENCY_OFFSET] != nullptr)
        bss.frequencyKhz += nla_get_u32(found[NL80211_BSS_FREQUENCY_OFFSET]);
    if (found[NL80211_BSS_BEACON_INTERVAL] != nullptr)
        bss.beaconInterval = nla_get_u16(found[NL80211_BSS_BEACON_INTERVAL]);
    if (found[NL80211_BSS_CAPABILITY] != nullptr)
        bss.capability = nla_get_u16(found[NL80211_BSS_CAPABILITY]);
    if (found[NL80211_BSS_SIGNAL_MBM] != nullptr) {
        bss.signalMbm = static_cast<std::int32_t>(nla_get_u32(found[NL80211_BSS_SIGNAL_MBM]));
    } else if (found[NL80211_BSS_SIGNAL_UNSPEC] != nullptr) {
        // Drivers without a calibrated signal give a quality of 0 to 100
        // instead; read it as dBm the usual way, q/2 - 100, so that their
        // networks show (a signal of 0 would count as not heard).
        const int quality = std::min<int>(nla_get_u8(found[NL80211_BSS_SIGNAL_UNSPEC]), 100);
        bss.signalMbm = (quality / 2 - 100) * 100;
    }

    // The newest elements (probe response or beacon) when the kernel has them,
    // else the beacon's; the timestamp of the same frame where it is given.
    const nlattr* elements = found[NL80211_BSS_INFORMATION_ELEMENTS];
    const nlattr* tsf = found[NL80211_BSS_TSF];
    if (elements == nullptr) {
        elements = found[NL80211_BSS_BEACON_IES];
        if (found[NL80211_BSS_BEACON_TSF] != nullptr)
            tsf = found[NL80211_BSS_BEACON_TSF];
    }
    if (elements != nullptr) {
        const auto* first = static_cast<const std::uint8_t*>(nla_data(elements));
        bss.informationElements.assign(first, first + nla_len(elements));
    }
    if (tsf != nullptr)
        bss.tsf = nla_get_u64(tsf);

    if (found[NL80211_BSS_STATUS] != nullptr) {
        const std::uint32_t status = nla_get_u32(found[NL80211_BSS_STATUS]);
        bss.associated = status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED;
    }
    return bss;
}

}  // namespace trawlet
