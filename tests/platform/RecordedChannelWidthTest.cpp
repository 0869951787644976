#include "RecordedKernel.h"
#include "ScanRecordings.h"

#include "platform/NdisuioEmulation.h"
#include "wifi/NdisuioDevice.h"
#include "wifi/SignalHistory.h"
#include "wifi/WifiChannelWidth.h"

#include <gtest/gtest.h>

#include <memory>

namespace trawlet::test {
namespace {

// Each recorded network's channel width and centre, through the driver
// emulation, the channel and the signal history the channel map draws.
// The expected values were read off the recordings independently: their HT,
// VHT and HE operation elements, put alone into an 802.11 beacon, decoded by
// tshark (primary channel, secondary channel offset, STA channel width, VHT
// channel width and centre segments); ddwrt-2010's whole element list stops
// tshark at a pre-standard element, so its operation elements were checked
// alone as well. No recording has an HE operation: those are in the table
// test of the element reader.
TEST(RecordedChannelWidth, EachRecordedNetworksWidthAndCentre)
{
    if (LoadScanRecordings().empty())
        GTEST_SKIP() << "no recorded scans in " << ScanRecordingsDirectory();
    struct Case {
        const char* id;
        std::uint32_t widthMhz;
        std::uint32_t centreMhz;
    };
    const Case cases[] = {
        {"ddwrt-2010", 20, 2437},       // HT: no secondary channel, 20 MHz only
        {"libnl-cablewifi", 20, 2412},  // likewise
        {"pureswift-1", 20, 2417},      // no HT operation: 20 MHz
        {"pureswift-2", 20, 2437},      // HT: no secondary channel (RIFS on)
        {"pyroute2-1", 80, 5210},       // HT 40 above 36; VHT width 1, segment 0 = 42, segment 1 = 0
        {"pyroute2-2", 80, 5210},
        {"pyroute2-3", 80, 5210},
        {"pyroute2-4", 80, 5210},
        {"wlnl80211-hwsim", 20, 2412},  // no HT operation
        {"derived-hidden-presp", 80, 5210},
        {"derived-ibss", 20, 2412},
        {"derived-rates-4-8", 20, 2437},
        {"derived-signal-fraction", 20, 2437},
        {"derived-signal-unspec", 20, 2417},
        {"derived-zero-ssid", 80, 5210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ScanRecording recording = LoadScanRecording(c.id);
        ASSERT_FALSE(recording.payload.empty()) << "missing or unreadable";
        RecordedKernel kernel;
        kernel.AddInterface(3, "wlan0");
        kernel.QueueDump({{recording.payload}});
        NdisuioDevice device(std::make_unique<NdisuioEmulation>(NdisuioEmulation::ScanTrigger{}, kernel.Peer()));
        ASSERT_TRUE(device.OpenAdapter("wlan0")) << device.LastErrorText();
        const auto scan = device.ScanNetworks();
        ASSERT_EQ(scan.size(), 1u) << device.LastErrorText();

        const WifiChannelSpan expected{c.widthMhz, c.centreMhz, 0};
        EXPECT_EQ(WifiChannelSpanOfBssidExIes(scan[0].configuration.dsConfig, scan[0].ies), expected);
        SignalHistory history;
        history.Take(scan, 1000);
        ASSERT_EQ(history.Tracks().size(), 1u);
        EXPECT_EQ(history.Tracks()[0].Span(), expected);
        EXPECT_EQ(history.Tracks()[0].Rssi(), scan[0].rssi);
    }
}

}  // namespace
}  // namespace trawlet::test
