#include "wifi/WifiSecurity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace trawlet {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Element(std::uint8_t id, const Bytes& body)
{
    Bytes element(2 + body.size());
    element[0] = id;
    element[1] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), element.begin() + 2);
    return element;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

const Bytes kSsid = Element(0, {'h', 'o', 'm', 'e'});

// An RSN element: version 1, CCMP group cipher, CCMP pairwise, the given AKM
// suite types (00-0F-AC:n), RSN capabilities.
Bytes Rsn(std::initializer_list<std::uint8_t> akms)
{
    Bytes body{1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 4};
    body.push_back(static_cast<std::uint8_t>(akms.size()));
    body.push_back(0);
    for (std::uint8_t akm : akms)
        body.insert(body.end(), {0x00, 0x0F, 0xAC, akm});
    body.insert(body.end(), {0x0C, 0x00});
    return Element(48, body);
}

// The WPA element: OUI 00-50-F2 type 1, version 1, TKIP, TKIP, PSK.
const Bytes kWpa = Element(
    221, {0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2, 1, 0, 0x00, 0x50, 0xF2, 2, 1, 0, 0x00, 0x50, 0xF2, 2});
// WMM, the same vendor's type 2: no protection.
const Bytes kWmm = Element(221, {0x00, 0x50, 0xF2, 2, 1, 1, 0});

// RSN bodies cut or lying about their counts.
const Bytes kRsnVersionOnly = Element(48, {1, 0});
const Bytes kRsnAkmCountPastTheEnd =
    Element(48, {1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 4, 2, 0, 0x00, 0x0F, 0xAC, 8});
const Bytes kRsnPairwiseCountPastTheEnd =
    Element(48, {1, 0, 0x00, 0x0F, 0xAC, 4, 0xFF, 0xFF, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 8});
const Bytes kRsnSaeFromAnotherVendor =
    Element(48, {1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x40, 0x96, 8});

// `bytes` with its last n bytes cut off.
Bytes Cut(Bytes bytes, std::size_t n)
{
    bytes.resize(bytes.size() - n);
    return bytes;
}

TEST(WifiSecurity, FromTheElementsAndThePrivacyBit)
{
    struct Case {
        const char* what;
        Bytes elements;
        bool privacy;
        const char* expected;
    };
    const Case cases[] = {
        {"no protection", kSsid, false, "Open"},
        {"nothing but the privacy bit", kSsid, true, "WEP"},
        {"no elements at all", {}, true, "WEP"},
        {"WPA element", Join({kSsid, kWpa, kWmm}), true, "WPA"},
        {"WMM is not WPA", Join({kSsid, kWmm}), true, "WEP"},
        {"WPA2-Personal", Join({kSsid, Rsn({2})}), true, "WPA2"},
        {"WPA2-Enterprise", Join({kSsid, Rsn({1})}), true, "WPA2"},
        {"WPA and WPA2 side by side", Join({kSsid, kWpa, Rsn({2})}), true, "WPA2"},
        {"WPA3-Personal (SAE)", Join({kSsid, Rsn({8})}), true, "WPA3"},
        {"WPA3 transition: PSK and SAE", Join({kSsid, Rsn({2, 8})}), true, "WPA3"},
        {"FT over SAE", Join({kSsid, Rsn({9})}), true, "WPA3"},
        {"SAE with a group-dependent hash", Join({kSsid, Rsn({24})}), true, "WPA3"},
        {"WPA3-Enterprise 192-bit", Join({kSsid, Rsn({12})}), true, "WPA3"},
        {"OWE, Enhanced Open", Join({kSsid, Rsn({18})}), true, "WPA3"},
        {"RSN without the privacy bit", Join({kSsid, Rsn({2})}), false, "WPA2"},
        {"SAE under another vendor's OUI", Join({kSsid, kRsnSaeFromAnotherVendor}), true, "WPA2"},
        {"the first RSN element counts", Join({Rsn({2}), Rsn({8})}), true, "WPA2"},
        // Elements that cannot be read whole: the weaker reading.
        {"RSN of its version only", Join({kSsid, kRsnVersionOnly}), true, "WPA2"},
        {"RSN of zero length", Join({kSsid, Element(48, {})}), true, "WPA2"},
        {"AKM count past the element", Join({kSsid, kRsnAkmCountPastTheEnd}), true, "WPA2"},
        {"pairwise count past the element", Join({kSsid, kRsnPairwiseCountPastTheEnd}), true, "WPA2"},
        {"RSN cut off by the end of the bytes", Join({kSsid, Cut(Rsn({8}), 1)}), true, "WEP"},
        {"WPA cut off by the end of the bytes", Join({kSsid, Cut(kWpa, 1)}), false, "Open"},
        {"vendor element too short for its type", Join({kSsid, Element(221, {0x00, 0x50, 0xF2})}), true, "WEP"},
        {"an element id without its length", Join({Rsn({8}), Bytes{48}}), true, "WPA3"},
        {"an SSID running past the end hides nothing", Join({Cut(Element(0, Bytes(40, 'x')), 30)}), false, "Open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WifiSecurityText(WifiSecurityOf(c.elements, c.privacy)), c.expected);
        // Every shorter prefix is read without going past it (the sanitizer
        // builds would catch a read beyond) and never reads stronger.
        for (std::size_t n = 0; n < c.elements.size(); ++n) {
            const auto prefix = std::span(c.elements).first(n);
            EXPECT_LE(WifiSecurityOf(prefix, c.privacy), WifiSecurityOf(c.elements, c.privacy)) << n;
        }
    }
}

// The IEs of an NDIS_WLAN_BSSID_EX entry start with 12 bytes of fixed fields.
TEST(WifiSecurity, BssidExIesSkipTheFixedFields)
{
    // Timestamp, beacon interval, capabilities, chosen so that read as
    // elements they would make a WPA element.
    const Bytes fixed{221, 10, 0x00, 0x50, 0xF2, 1, 1, 0, 100, 0, 0x11, 0x04};
    EXPECT_EQ(WifiSecurityOfBssidExIes(Join({fixed, Rsn({8})}), true), WifiSecurity::Wpa3);
    EXPECT_EQ(WifiSecurityOfBssidExIes(Join({fixed, kWpa}), true), WifiSecurity::Wpa);
    EXPECT_EQ(WifiSecurityOfBssidExIes(fixed, true), WifiSecurity::Wep);
    EXPECT_EQ(WifiSecurityOfBssidExIes(Cut(fixed, 1), false), WifiSecurity::Open);
}

TEST(WifiSecurity, AHiddenNetworkShowsAsHidden)
{
    EXPECT_EQ(DisplaySsid(""), "(hidden)");
    EXPECT_EQ(DisplaySsid(std::string(12, '\0')), "(hidden)");
    EXPECT_EQ(DisplaySsid("home"), "home");
    EXPECT_EQ(DisplaySsid(" "), " ");
    EXPECT_EQ(DisplaySsid(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace trawlet
