#pragma once

#include "platform/Nl80211Bss.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trawlet {

// How the driver emulation turns nl80211's view of a BSS into the driver's
// published records. Pure, so tests can feed it attribute sets of their own.

// The 802.11 network type a BSS is in use with: OFDM on 5 GHz and above, OFDM
// on 2.4 GHz when it offers a rate above 11 Mb/s, else DS.
std::uint32_t NetworkTypeOf(const Nl80211Bss& bss);

// ESS gives infrastructure, IBSS ad hoc, neither (mesh, PBSS) automatic.
std::uint32_t InfrastructureModeOf(const Nl80211Bss& bss);

// The SSID record (36 bytes) and the configuration record (32 bytes).
void EncodeSsidRecord(const Nl80211Bss& bss, std::uint8_t* record);
void EncodeConfigurationRecord(const Nl80211Bss& bss, std::uint8_t* record);

// One classic BSSID entry of 104 bytes, up to 8 rates and no elements: what
// drivers of the first interface answered.
void EncodeWlanBssid(const Nl80211Bss& bss, std::uint8_t* entry);

// The bytes one extended entry takes: 116, the 12 fixed bytes and the
// elements, rounded up to a multiple of 4 so that the next entry's fields
// stay aligned, as drivers lay their lists out.
std::size_t WlanBssidExSize(const Nl80211Bss& bss);

// One extended BSSID entry of WlanBssidExSize bytes: the classic fields with
// up to 16 rates, then IELength and the IEs: the timestamp, beacon interval
// and capabilities nl80211 gave (zeros for what it did not), then the
// elements byte for byte; zero padding after them.
void EncodeWlanBssidEx(const Nl80211Bss& bss, std::uint8_t* entry);

// The bytes the whole list takes (NumberOfItems, then an extended entry per
// BSS), or UINT32_MAX when it cannot be told in 32 bits.
std::uint32_t BssidListSize(const std::vector<Nl80211Bss>& list);

// The whole list (NumberOfItems, then the extended entries) into out. Returns
// 0 and the bytes written, or ENOBUFS, writing nothing, when the list does
// not fit: the caller learns the scan failed instead of seeing some networks
// vanish.
int EncodeBssidList(const std::vector<Nl80211Bss>& list, std::uint8_t* out, std::size_t size, std::uint32_t& written);

}  // namespace trawlet
