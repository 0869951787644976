/*
 * Classifies a network's protection by walking its information elements for the first RSN element
 * and for a WPA vendor element, then ranking WPA3, WPA2, WPA and, from the privacy bit, WEP or
 * Open. RsnOffersWpa3 checks an RSN body's AKM list against the known WPA3 suites, and
 * IsWpaElement recognizes the vendor element. The remaining functions map the result and the SSID
 * to the list's texts.
 */
#include "wifi/WifiSecurity.h"

#include <algorithm>

namespace trawlet {

namespace {

constexpr std::uint8_t kElementRsn = 48;
constexpr std::uint8_t kElementVendor = 221;

constexpr std::uint8_t kOuiIeee[] = {0x00, 0x0F, 0xAC};       // suites of the RSN element
constexpr std::uint8_t kOuiMicrosoft[] = {0x00, 0x50, 0xF2};  // the WPA element's vendor
constexpr std::uint8_t kVendorTypeWpa = 1;

// AKM suite types (00-0F-AC:n) that only WPA3 networks offer.
constexpr std::uint8_t kWpa3Akms[] = {
    8,   // SAE
    9,   // FT over SAE
    12,  // Suite B 192-bit 802.1X (WPA3-Enterprise 192-bit)
    13,  // FT over the same
    18,  // OWE (Enhanced Open)
    24,  // SAE with a group-dependent hash
    25,  // FT over the same
};

// Version (2), group cipher (4), pairwise count (2) and suites (4 each),
// then AKM count (2) and suites (4 each).
bool RsnOffersWpa3(std::span<const std::uint8_t> rsn)
{
    // Counts are little-endian 16-bit: bytes 0x02 0x00 read as 2.
    const auto count = [&](std::size_t at) -> std::size_t { return rsn[at] | std::size_t(rsn[at + 1]) << 8; };
    // This skips the version and the group cipher suite.
    std::size_t at = 2 + 4;
    if (rsn.size() < at + 2)
        return false;
    const std::size_t pairwise = count(at);
    at += 2;
    // Dividing the remaining bytes avoids overflow in 4 * pairwise: with 20 bytes and at = 8, at
    // most 3 suites fit.
    if (pairwise > (rsn.size() - at) / 4)
        return false;
    at += 4 * pairwise;
    if (rsn.size() < at + 2)
        return false;
    const std::size_t akms = count(at);
    at += 2;
    if (akms > (rsn.size() - at) / 4)
        return false;
    for (std::size_t i = 0; i < akms; ++i, at += 4) {
        const auto suite = rsn.subspan(at, 4);
        if (std::equal(suite.begin(), suite.begin() + 3, std::begin(kOuiIeee)) &&
            std::find(std::begin(kWpa3Akms), std::end(kWpa3Akms), suite[3]) != std::end(kWpa3Akms))
            return true;
    }
    return false;
}

bool IsWpaElement(std::span<const std::uint8_t> vendor)
{
    return vendor.size() >= 4 && std::equal(vendor.begin(), vendor.begin() + 3, std::begin(kOuiMicrosoft)) &&
           vendor[3] == kVendorTypeWpa;
}

}  // namespace

WifiSecurity WifiSecurityOf(std::span<const std::uint8_t> elements, bool privacy)
{
    bool rsn = false;
    bool wpa3 = false;
    bool wpa = false;
    std::size_t at = 0;
    // Subtracting instead of adding cannot overflow, and at never passes the size because it only
    // advances once the element's body is known to fit.
    while (elements.size() - at >= 2) {
        const std::size_t length = elements[at + 1];
        if (elements.size() - at - 2 < length)
            break;
        const auto body = elements.subspan(at + 2, length);
        // Only the first RSN element is read; later ones are passed over.
        if (elements[at] == kElementRsn && !rsn) {
            rsn = true;
            wpa3 = RsnOffersWpa3(body);
        } else if (elements[at] == kElementVendor && IsWpaElement(body)) {
            wpa = true;
        }
        at += 2 + length;
    }
    if (wpa3)
        return WifiSecurity::Wpa3;
    if (rsn)
        return WifiSecurity::Wpa2;
    if (wpa)
        return WifiSecurity::Wpa;
    return privacy ? WifiSecurity::Wep : WifiSecurity::Open;
}

WifiSecurity WifiSecurityOfBssidExIes(std::span<const std::uint8_t> ies, bool privacy)
{
    constexpr std::size_t kFixedFields = 12;
    // A span shorter than the fixed fields becomes an empty span, which reads as no element,
    // leaving only the privacy bit.
    return WifiSecurityOf(ies.size() < kFixedFields ? ies.subspan(0, 0) : ies.subspan(kFixedFields), privacy);
}

std::string_view WifiSecurityText(WifiSecurity security)
{
    switch (security) {
    case WifiSecurity::Open: return "Open";
    case WifiSecurity::Wep: return "WEP";
    case WifiSecurity::Wpa: return "WPA";
    case WifiSecurity::Wpa2: return "WPA2";
    case WifiSecurity::Wpa3: return "WPA3";
    }
    return {};
}

std::string DisplaySsid(std::string_view ssid)
{
    // An empty view also passes this test, so it too shows as "(hidden)".
    if (std::all_of(ssid.begin(), ssid.end(), [](char c) { return c == '\0'; }))
        return "(hidden)";
    return std::string(ssid);
}

}  // namespace trawlet
