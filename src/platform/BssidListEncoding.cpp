/*
 * Turns nl80211's view of one BSS into the little-endian records of a BSSID list: the SSID and
 * configuration records, the classic entry, the extended entry with its IEs, and the whole list
 * with its item count. Elements are found by walking the id, length, body sequence in
 * informationElements, and rates come from the supported-rates element and then the extended-rates
 * element. The list encoder works out the whole size before writing anything. It then steps from
 * entry to entry by WlanBssidExSize, so that function and EncodeWlanBssidEx must agree on every
 * entry's length.
 */
#include "platform/BssidListEncoding.h"

#include "platform/NdisuioProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

namespace trawlet {

using namespace ndisuio;

namespace {

constexpr std::uint8_t kElementSsid = 0;
constexpr std::uint8_t kElementSupportedRates = 1;
constexpr std::uint8_t kElementIbssParameterSet = 6;
constexpr std::uint8_t kElementExtendedRates = 50;

constexpr std::uint16_t kCapabilityEss = 0x01;
constexpr std::uint16_t kCapabilityIbss = 0x02;
constexpr std::uint16_t kCapabilityPrivacy = 0x10;

// The body of the first element with this id; a truncated element ends the walk.
std::span<const std::uint8_t> FindElement(const std::vector<std::uint8_t>& elements, std::uint8_t id)
{
    std::size_t at = 0;
    // Each element is an id byte, a length byte, then the body. With {0,3,'a','b','c',1,...}, the
    // SSID body is the 3 bytes at 2 and the next element starts at 5. The loop stops when fewer
    // than two header bytes are left.
    while (at + 2 <= elements.size()) {
        const std::size_t length = elements[at + 1];
        if (at + 2 + length > elements.size())
            break;
        if (elements[at] == id)
            return {elements.data() + at + 2, length};
        at += 2 + length;
    }
    return {};
}

// Supported rates then extended rates, in 500 kb/s units with the basic-rate bit kept.
std::vector<std::uint8_t> RatesOf(const Nl80211Bss& bss)
{
    std::vector<std::uint8_t> rates;
    // Only the first element of each id counts; a missing one adds nothing, so a BSS with neither
    // element has no rates.
    for (std::uint8_t id : {kElementSupportedRates, kElementExtendedRates}) {
        const auto element = FindElement(bss.informationElements, id);
        rates.insert(rates.end(), element.begin(), element.end());
    }
    return rates;
}

}  // namespace

std::uint32_t NetworkTypeOf(const Nl80211Bss& bss)
{
    // 4'900'000 kHz is 4.9 GHz; at or above it the rates are not looked at.
    if (bss.frequencyKhz >= 4'900'000)
        return kNetworkTypeOfdm5;
    const auto rates = RatesOf(bss);
    // The mask drops the basic-rate bit, and 22 units are 11 Mb/s. So 0x96 (basic 11 Mb/s) stays
    // DS, while 0x6C (54 Mb/s) makes it OFDM.
    const bool ofdm = std::any_of(rates.begin(), rates.end(), [](std::uint8_t rate) { return (rate & 0x7F) > 22; });
    return ofdm ? kNetworkTypeOfdm24 : kNetworkTypeDs;
}

std::uint32_t InfrastructureModeOf(const Nl80211Bss& bss)
{
    // ESS is tested first, so a capability with both bits set counts as infrastructure.
    if (bss.capability & kCapabilityEss)
        return kModeInfrastructure;
    if (bss.capability & kCapabilityIbss)
        return kModeIbss;
    return kModeAutoUnknown;
}

void EncodeSsidRecord(const Nl80211Bss& bss, std::uint8_t* record)
{
    std::memset(record, 0, kSsidRecordSize);
    const auto ssid = FindElement(bss.informationElements, kElementSsid);
    // A longer SSID is cut to kSsidMaxBytes; a missing element writes length 0 and leaves the
    // bytes zeroed.
    const std::size_t length = std::min(ssid.size(), kSsidMaxBytes);
    StoreLe32(record + kSsidLengthOffset, static_cast<std::uint32_t>(length));
    std::copy_n(ssid.begin(), length, record + kSsidBytesOffset);
}

void EncodeConfigurationRecord(const Nl80211Bss& bss, std::uint8_t* record)
{
    std::memset(record, 0, kConfigSize);
    StoreLe32(record + kConfigLengthOffset, kConfigSize);
    StoreLe32(record + kConfigBeaconPeriodOffset, bss.beaconInterval);
    const auto ibss = FindElement(bss.informationElements, kElementIbssParameterSet);
    // The ATIM window is the first two body bytes, little-endian; a missing or shorter IBSS
    // element leaves it zero.
    if (ibss.size() >= 2)
        StoreLe32(record + kConfigAtimWindowOffset, std::uint32_t(ibss[0]) | std::uint32_t(ibss[1]) << 8);
    StoreLe32(record + kConfigDsConfigOffset, bss.frequencyKhz);
    StoreLe32(record + kConfigFhLengthOffset, kConfigFhSize);
}

namespace {

// The fields both layouts share, the rates up to rateRoom of them; the entry
// is zeroed first up to its Length.
void EncodeSharedFields(const Nl80211Bss& bss, std::uint8_t* entry, std::size_t length, std::size_t rateRoom)
{
    std::memset(entry, 0, length);
    // For the extended entry this is the padded size, so Length covers the elements and the
    // padding.
    StoreLe32(entry + kBssidLengthOffset, static_cast<std::uint32_t>(length));
    std::copy(bss.bssid.begin(), bss.bssid.end(), entry + kBssidMacAddressOffset);
    EncodeSsidRecord(bss, entry + kBssidSsidOffset);
    StoreLe32(entry + kBssidPrivacyOffset, (bss.capability & kCapabilityPrivacy) ? 1 : 0);
    // mBm divided by 100 gives dBm, truncated toward zero: -4550 becomes -45, stored as its
    // two's-complement bits. No signal gives 0.
    StoreLe32(entry + kBssidRssiOffset, static_cast<std::uint32_t>(bss.signalMbm.value_or(0) / 100));
    StoreLe32(entry + kBssidNetworkTypeInUseOffset, NetworkTypeOf(bss));
    EncodeConfigurationRecord(bss, entry + kBssidConfigurationOffset);
    StoreLe32(entry + kBssidInfrastructureModeOffset, InfrastructureModeOf(bss));
    const auto rates = RatesOf(bss);
    // Rates past rateRoom are dropped.
    std::copy_n(rates.begin(), std::min(rates.size(), rateRoom), entry + kBssidSupportedRatesOffset);
}

std::size_t IeLengthOf(const Nl80211Bss& bss)
{
    return kFixedIesSize + bss.informationElements.size();
}

}  // namespace

void EncodeWlanBssid(const Nl80211Bss& bss, std::uint8_t* entry)
{
    EncodeSharedFields(bss, entry, kBssidEntrySize, kRatesSize);
}

std::size_t WlanBssidExSize(const Nl80211Bss& bss)
{
    const std::size_t unpadded = kBssidExIesOffset + IeLengthOf(bss);
    // Rounds up to the alignment: an unpadded 117 with alignment 4 gives (117+3)/4*4 = 120.
    return (unpadded + kBssidExAlignment - 1) / kBssidExAlignment * kBssidExAlignment;
}

void EncodeWlanBssidEx(const Nl80211Bss& bss, std::uint8_t* entry)
{
    // The shared fields zero the whole padded size first, so the bytes after the copied elements
    // stay zero.
    EncodeSharedFields(bss, entry, WlanBssidExSize(bss), kRatesExSize);
    // nl80211 carries elements of at most 64 KiB, so IELength always fits.
    StoreLe32(entry + kBssidExIeLengthOffset, static_cast<std::uint32_t>(IeLengthOf(bss)));
    std::uint8_t* ies = entry + kBssidExIesOffset;
    StoreLe64(ies + kFixedIesTimestampOffset, bss.tsf);
    StoreLe16(ies + kFixedIesBeaconIntervalOffset, bss.beaconInterval);
    StoreLe16(ies + kFixedIesCapabilitiesOffset, bss.capability);
    std::copy(bss.informationElements.begin(), bss.informationElements.end(), ies + kFixedIesSize);
}

std::uint32_t BssidListSize(const std::vector<Nl80211Bss>& list)
{
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    // The sum is kept in 64 bits so that passing 32 bits is seen before it could wrap. The
    // sentinel also makes a total of exactly UINT32_MAX count as too large.
    std::uint64_t size = kListFirstEntryOffset;
    for (const auto& bss : list) {
        size += WlanBssidExSize(bss);
        if (size > kMost)
            return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(size);
}

int EncodeBssidList(const std::vector<Nl80211Bss>& list, std::uint8_t* out, std::size_t size, std::uint32_t& written)
{
    written = 0;
    const std::uint32_t needed = BssidListSize(list);
    // Checked before the first store, so on failure out is untouched and written stays 0.
    if (needed == std::numeric_limits<std::uint32_t>::max() || needed > size)
        return ENOBUFS;
    StoreLe32(out + kListNumberOfItemsOffset, static_cast<std::uint32_t>(list.size()));
    std::uint8_t* entry = out + kListFirstEntryOffset;
    for (const auto& bss : list) {
        EncodeWlanBssidEx(bss, entry);
        // Steps by the same size the entry was encoded with, keeping the next entry aligned.
        entry += WlanBssidExSize(bss);
    }
    written = static_cast<std::uint32_t>(needed);
    return 0;
}

}  // namespace trawlet
