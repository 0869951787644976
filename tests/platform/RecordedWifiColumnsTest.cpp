#include "RecordedKernel.h"
#include "ScanRecordings.h"

#include "platform/NdisuioEmulation.h"
#include "platform/Nl80211Bss.h"
#include "wifi/MergeScan.h"
#include "wifi/NdisuioDevice.h"
#include "wifi/WifiSecurity.h"

#include <gtest/gtest.h>

#include <linux/nl80211.h>
#include <netlink/attr.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trawlet::test {
namespace {

// The BSS of a recorded message as the driver emulation reads it, to compare
// the IEs the channel delivers with the recorded elements.
std::optional<Nl80211Bss> RecordedBss(const ScanRecording& recording)
{
    constexpr std::size_t kGenlHeader = 4;
    if (recording.payload.size() < kGenlHeader)
        return std::nullopt;
    auto* attributes = reinterpret_cast<nlattr*>(const_cast<std::uint8_t*>(recording.payload.data() + kGenlHeader));
    const nlattr* bss =
        nla_find(attributes, static_cast<int>(recording.payload.size() - kGenlHeader), NL80211_ATTR_BSS);
    if (bss == nullptr)
        return std::nullopt;
    return ParseNl80211Bss(static_cast<const std::uint8_t*>(nla_data(bss)), static_cast<std::size_t>(nla_len(bss)));
}

// The Wi-Fi list's added columns for each recorded network, all the way
// through the driver emulation, the channel and the table: channel and band
// from the frequency the BSSID list carries, security from the IEs of its
// extended entries and its privacy flag, the SSID as the list shows it.
// The expected values were read off the recordings independently: each
// recording's elements, put into an 802.11 beacon, decoded by tshark (DS
// Parameter Set channel, RSN AKM suite types, WPA/WMM vendor types, privacy).
TEST(RecordedWifiColumns, EachRecordedNetworksChannelBandAndSecurity)
{
    if (LoadScanRecordings().empty())
        GTEST_SKIP() << "no recorded scans in " << ScanRecordingsDirectory();
    struct Case {
        const char* id;
        const char* channel;
        const char* band;
        const char* security;
        const char* ssid;
    };
    const Case cases[] = {
        {"ddwrt-2010", "6", "2.4", "Open", "dd-wrt"},          // WMM only
        {"libnl-cablewifi", "1", "2.4", "Open", "CableWiFi"},  // WMM only
        {"pureswift-1", "2", "2.4", "WPA2", "COLEMANCDA"},     // RSN: PSK
        {"pureswift-2", "6", "2.4", "WPA2", "Alsey Coleman Miller\u2019s iPhone"},
        {"pyroute2-1", "36", "5", "WPA2", "Rowan's Desk"},
        {"pyroute2-2", "36", "5", "Open", "(hidden)"},  // zero-length SSID element
        {"pyroute2-3", "36", "5", "WPA2", "Hook 'em Horns"},
        {"pyroute2-4", "36", "5", "WPA2", "Hook 'em Horns"},
        {"wlnl80211-hwsim", "1", "2.4", "WPA3", "Test-WIFI"},  // RSN: SAE only
        {"derived-hidden-presp", "36", "5", "Open", "eero-hidden"},
        {"derived-ibss", "1", "2.4", "Open", "CableWiFi"},
        {"derived-rates-4-8", "6", "2.4", "Open", "dd-wrt"},
        {"derived-signal-fraction", "6", "2.4", "WPA2", "Alsey Coleman Miller\u2019s iPhone"},
        {"derived-signal-unspec", "2", "2.4", "WPA2", "COLEMANCDA"},
        {"derived-zero-ssid", "36", "5", "WPA2", "(hidden)"},  // twelve zero bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ScanRecording recording = LoadScanRecording(c.id);
        ASSERT_FALSE(recording.payload.empty()) << "missing or unreadable";
        const auto bss = RecordedBss(recording);
        ASSERT_TRUE(bss.has_value());

        RecordedKernel kernel;
        kernel.AddInterface(3, "wlan0");
        kernel.QueueDump({{recording.payload}});
        NdisuioDevice device(std::make_unique<NdisuioEmulation>(NdisuioEmulation::ScanTrigger{}, kernel.Peer()));
        ASSERT_TRUE(device.OpenAdapter("wlan0")) << device.LastErrorText();
        const auto scan = device.ScanNetworks();
        ASSERT_EQ(scan.size(), 1u) << device.LastErrorText();
        const WifiScanEntry& entry = scan[0];

        ASSERT_GE(entry.ies.size(), 12u);
        EXPECT_EQ(std::vector<std::uint8_t>(entry.ies.begin() + 12, entry.ies.end()), bss->informationElements)
            << "the recorded elements, whole";
        EXPECT_EQ(entry.ies[8] | entry.ies[9] << 8, bss->beaconInterval);
        EXPECT_EQ(entry.ies[10] | entry.ies[11] << 8, bss->capability);

        // Into the table, where the list takes its texts from.
        std::vector<WifiNetwork> networks;
        MergeScan(networks, scan, [] { return std::string("10:00:00"); });
        ASSERT_EQ(networks.size(), 1u);
        EXPECT_EQ(networks[0].channelText, c.channel);
        EXPECT_EQ(networks[0].bandText, c.band);
        EXPECT_EQ(networks[0].securityText, c.security);
        EXPECT_EQ(DisplaySsid(networks[0].ssid), c.ssid);
    }
}

}  // namespace
}  // namespace trawlet::test
