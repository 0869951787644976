/*
 * Replays nl80211 scan results recorded from real drivers through NdisuioEmulation and
 * NdisuioDevice and checks what the device decodes. SetUp loads every recording and skips each
 * test when none are found, then adds interface 3, named wlan0, to the fixture's RecordedKernel.
 * BoundChannel opens a device over that kernel, so whatever is queued before BoundChannel is what
 * the device's scans read. A test that needs a fresh kernel replaces it and adds the interface
 * again before binding.
 */
#include "RecordedKernel.h"
#include "ScanRecordings.h"

#include "platform/NdisuioEmulation.h"
#include "platform/SystemMessageText.h"
#include "wifi/NdisuioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trawlet::test {
namespace {

// Scan results as real drivers sent them, through the whole channel: the
// kernel's messages replayed, the driver emulation, the channel's decoding.
struct RecordedScansTest : ::testing::Test {
    RecordedKernel kernel;
    std::vector<ScanRecording> recordings;

    void SetUp() override
    {
        // GTEST_SKIP in SetUp ends the test before its body runs, so no test body runs without
        // recordings.
        recordings = LoadScanRecordings();
        if (recordings.empty())
            GTEST_SKIP() << "no recorded scans in " << ScanRecordingsDirectory();
        kernel.AddInterface(3, "wlan0");
    }

    std::unique_ptr<NdisuioDevice> BoundChannel()
    {
        // An empty ScanTrigger leaves the trigger to the session itself, which sends it to the
        // kernel and shows up in Triggers().
        auto device = std::make_unique<NdisuioDevice>(
            std::make_unique<NdisuioEmulation>(NdisuioEmulation::ScanTrigger{}, kernel.Peer()));
        EXPECT_TRUE(device->OpenAdapter("wlan0")) << device->LastErrorText();
        return device;
    }

    // The recordings made by real hardware (not derived from one), each once.
    std::vector<std::vector<std::uint8_t>> RealResults() const
    {
        std::vector<std::vector<std::uint8_t>> results;
        for (const auto& recording : recordings) {
            // Recordings whose id starts with derived- are left out; the tests below expect nine
            // to remain.
            if (!recording.id.starts_with("derived-"))
                results.push_back(recording.payload);
        }
        return results;
    }
};

std::string Summary(const WifiScanEntry& e)
{
    // Fields come in the order of the cases' expected strings: privacy as a number and dsConfig as
    // the frequency in kHz, for example 2437000 for 2437 MHz.
    return e.macText + "|" + e.ssid + "|" + std::to_string(e.rssi) + "|" + std::to_string(e.privacy) + "|" +
           e.modeText + "|" + std::to_string(e.configuration.dsConfig);
}

std::set<std::string> Macs(const std::vector<WifiScanEntry>& scan)
{
    // A set ignores order and collapses duplicate MACs, so comparing its size with the scan's size
    // reveals duplicates.
    std::set<std::string> macs;
    for (const auto& entry : scan)
        macs.insert(entry.macText);
    return macs;
}

TEST_F(RecordedScansTest, EachDriversRecordingReadsAsItsSourceDescribesIt)
{
    struct Case {
        const char* id;
        const char* expected;  // MAC|SSID|RSSI|privacy|mode|frequency in kHz
    };
    const Case cases[] = {
        {"ddwrt-2010", "00:25:9C:0A:0B:0C|dd-wrt|-35|0|802.11 Infrastructure|2437000"},
        {"libnl-cablewifi", "00:0D:67:23:B8:46|CableWiFi|-66|0|802.11 Infrastructure|2412000"},
        {"pureswift-1", "18:A6:F7:99:81:90|COLEMANCDA|-44|1|802.11 Infrastructure|2417000"},
        {"pureswift-2", "7A:E2:8F:7C:0B:B2|Alsey Coleman Miller\u2019s iPhone|-28|1|802.11 Infrastructure|2437000"},
        {"pyroute2-1", "14:22:DB:00:B6:65|Rowan's Desk|-43|1|802.11 Infrastructure|5180000"},
        {"pyroute2-2", "14:22:DB:00:06:A7||-33|0|802.11 Infrastructure|5180000"},
        {"pyroute2-3", "14:22:DB:00:DA:05|Hook 'em Horns|-19|1|802.11 Infrastructure|5180000"},
        {"pyroute2-4", "14:22:DB:00:D7:25|Hook 'em Horns|-28|1|802.11 Infrastructure|5180000"},
        {"wlnl80211-hwsim", "D6:B2:6A:A8:BC:B1|Test-WIFI|-30|1|802.11 Infrastructure|2412000"},
        {"derived-hidden-presp", "14:22:DB:00:06:A7|eero-hidden|-33|0|802.11 Infrastructure|5180000"},
        {"derived-ibss", "00:0D:67:23:B8:46|CableWiFi|-66|0|802.11 IBSS|2412000"},
        {"derived-rates-4-8", "00:25:9C:0A:0B:0C|dd-wrt|-35|0|802.11 Infrastructure|2437000"},
        {"derived-signal-fraction",
         "7A:E2:8F:7C:0B:B2|Alsey Coleman Miller\u2019s iPhone|-43|1|802.11 Infrastructure|2437000"},
        {"derived-signal-unspec", "18:A6:F7:99:81:90|COLEMANCDA|-70|1|802.11 Infrastructure|2417000"},
        {"derived-zero-ssid", "14:22:DB:00:B6:65||-43|1|802.11 Infrastructure|5180000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ScanRecording recording = LoadScanRecording(c.id);
        ASSERT_FALSE(recording.payload.empty()) << "missing or unreadable";
        // Adds the recording's own description to any failure message.
        SCOPED_TRACE(recording.what);
        // Assignment replaces the contents in place, so the kernel keeps its address and the Peer
        // taken in BoundChannel reaches it. The fresh kernel has no interface, hence the next
        // line.
        kernel = RecordedKernel();
        kernel.AddInterface(3, "wlan0");
        kernel.QueueDump({{recording.payload}});
        auto device = BoundChannel();
        const auto scan = device->ScanNetworks();
        // Each recording holds one network, so exactly one entry is expected.
        ASSERT_EQ(scan.size(), 1u) << device->LastErrorText();
        EXPECT_EQ(Summary(scan[0]), c.expected);

        if (recording.id == "derived-ibss") {
            EXPECT_EQ(scan[0].configuration.atimWindow, 10u);
        }
        if (recording.id == "ddwrt-2010" || recording.id == "derived-rates-4-8") {
            EXPECT_EQ(scan[0].supportedRates,
                      (std::array<std::int32_t, 8>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}));
        }
    }
}

// Busy places: the real networks ten times over, each copy with a BSSID of
// its own, make 90 networks, more than the driver's 8192-byte list holds.
TEST_F(RecordedScansTest, NinetyRealNetworksAreAllDelivered)
{
    const auto real = RealResults();
    // Nine real recordings times ten copies make 90 networks.
    ASSERT_EQ(real.size(), 9u);
    RecordedKernel::ScanDump dump;
    for (std::uint8_t copy = 0; copy < 10; ++copy) {
        // The BSSID's last two bytes are the copy and the recording index, so copy 3 of recording
        // 5 becomes 02:00:00:00:03:05 and all 90 addresses differ.
        for (std::size_t i = 0; i < real.size(); ++i)
            dump.results.push_back(WithBssid(real[i], {0x02, 0, 0, 0, copy, static_cast<std::uint8_t>(i)}));
    }
    kernel.QueueDump(dump);
    auto device = BoundChannel();
    const auto scan = device->ScanNetworks();
    EXPECT_EQ(scan.size(), 90u) << device->LastErrorText();
    EXPECT_EQ(Macs(scan).size(), 90u);
    // Two real recordings, pyroute2-3 and pyroute2-4, carry that SSID, so ten copies give 20.
    EXPECT_EQ(
        std::count_if(scan.begin(), scan.end(), [](const WifiScanEntry& e) { return e.ssid == "Hook 'em Horns"; }), 20);
    // An empty error text shows that the list, larger than 8192 bytes, was read without failure.
    EXPECT_EQ(device->LastErrorText(), "");
}

// No CAP_NET_ADMIN: the kernel refuses the trigger, the real results are
// delivered all the same.
TEST_F(RecordedScansTest, ARefusedTriggerStillDeliversTheRealResults)
{
    kernel.RefuseTriggers(EPERM);
    kernel.QueueDump({RealResults()});
    auto device = BoundChannel();
    EXPECT_EQ(device->ScanNetworks().size(), 9u);
    // The session's own trigger is still sent once, and the refusal's text stays as the last error
    // although all nine networks arrive.
    EXPECT_EQ(kernel.Triggers().size(), 1u);
    EXPECT_EQ(device->LastErrorText(), SystemMessageText(EPERM));
}

// The real dump of four networks (one GET_SCAN dump recorded whole), the
// first time interrupted because one of them went away meanwhile.
TEST_F(RecordedScansTest, AnInterruptedRealDumpIsReadAgain)
{
    std::vector<std::vector<std::uint8_t>> four;
    for (const char* id : {"pyroute2-1", "pyroute2-2", "pyroute2-3", "pyroute2-4"})
        four.push_back(LoadScanRecording(id).payload);
    // The second dump drops pyroute2-4, so its MAC must not appear in the result.
    const std::vector<std::vector<std::uint8_t>> three(four.begin(), four.begin() + 3);
    // The interrupted dump is served first; the clean one answers the re-read and any later dump.
    kernel.QueueDump({four, true});
    kernel.QueueDump({three, false});
    auto device = BoundChannel();
    EXPECT_EQ(Macs(device->ScanNetworks()),
              (std::set<std::string>{"14:22:DB:00:B6:65", "14:22:DB:00:06:A7", "14:22:DB:00:DA:05"}));
    // Two dumps were served: the interrupted one and the read from the start.
    EXPECT_EQ(kernel.DumpsServed(), 2);
}

}  // namespace
}  // namespace trawlet::test
