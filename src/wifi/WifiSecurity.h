#pragma once

// What protection a BSS offers, read from the information elements of its
// beacon or probe response and the privacy bit of its capabilities.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trawlet {

enum class WifiSecurity { Open, Wep, Wpa, Wpa2, Wpa3 };

// The strongest protection the network offers (the first RSN element
// counts, when there are more):
//  - WPA3: an RSN element (48) offering SAE, FT-SAE, SAE with a group-dependent
//    hash (its FT form too), Suite B 192-bit 802.1X or OWE (Enhanced Open).
//    A transition network offering PSK and SAE side by side is WPA3.
//  - WPA2: any other RSN element.
//  - WPA: the vendor element (221) of OUI 00-50-F2, type 1.
//  - WEP: none of those, with the privacy bit set.
//  - Open: none of those, privacy bit clear.
// The RSN and WPA elements count whatever the privacy bit says.
// The elements are read defensively, and what cannot be read counts as the
// weaker reading: an element cut off by the end of the bytes is not read; an
// RSN element too short to hold its AKM list, or whose pairwise or AKM count
// runs past the element, is WPA2; a vendor element too short for its OUI and
// type is not WPA.
WifiSecurity WifiSecurityOf(std::span<const std::uint8_t> elements, bool privacy);

// The same over an NDIS_WLAN_BSSID_EX entry's IEs: 12 bytes of fixed fields
// (timestamp, beacon interval, capabilities), then the elements. Fewer than
// 12 bytes hold no element.
WifiSecurity WifiSecurityOfBssidExIes(std::span<const std::uint8_t> ies, bool privacy);

// "Open", "WEP", "WPA", "WPA2" or "WPA3".
std::string_view WifiSecurityText(WifiSecurity security);

// The SSID as the Wi-Fi list shows it: "(hidden)" for a network that does
// not broadcast its name (an empty SSID, or one of zero bytes only).
std::string DisplaySsid(std::string_view ssid);

}  // namespace trawlet
