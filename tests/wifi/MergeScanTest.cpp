/*
 * Tests MergeScan, which folds one delivery of Wi-Fi scan entries into the table of networks and
 * returns the indices of the rows it touched. Each case plays its deliveries in order against one
 * table, giving every call a clock that returns that delivery's time, then compares the table row
 * by row through Lines. Rows match by exact address text and are never removed. A new row is added
 * only for a signal below 0. Every sighting refreshes a matched row except for the privacy flag,
 * which stays as first heard. A second test follows the channel, band and security texts through
 * successive sightings.
 */
#include "wifi/MergeScan.h"

#include <gtest/gtest.h>

#include "ScriptedReplies.h"

#include <string>
#include <vector>

namespace trawlet {
namespace {

using test::Heard;

// Uppercase address texts. Lowercase or shortened forms of kHome count as different networks.
constexpr char kHome[] = "00:0F:66:0A:B3:10";
constexpr char kCafe[] = "05:50:00:FF:0A:A0";
// A mode text passed to Heard in place of the infrastructure mode its entries otherwise carry.
constexpr char kIbss[] = "802.11 IBSS";

// One line per row: what the table keeps.
std::vector<std::string> Lines(const std::vector<WifiNetwork>& networks)
{
    // Joins the fields with '|' in column order: address, SSID, RSSI, mode, privacy, first seen,
    // last seen.
    std::vector<std::string> lines;
    for (const WifiNetwork& n : networks)
        lines.push_back(n.macText + "|" + n.ssid + "|" + std::to_string(n.rssi) + "|" + n.modeText + "|" +
                        std::to_string(n.privacy) + "|" + n.firstSeen + "|" + n.lastSeen);
    return lines;
}

// One MergeScan call: the time its clock reports, the entries delivered, and the row indices the
// call must return.
struct Delivery {
    const char* time;
    std::vector<WifiScanEntry> scan;
    std::vector<std::size_t> touched;
};

TEST(MergeScanTest, DeliveriesMergeByBssid)
{
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
        std::vector<std::string> table;
    };
    // Example, "a row added earlier in a delivery takes later entries": home at -40 with privacy 1
    // adds row 0. Then "other" with RSSI 0 matches that row and overwrites its SSID and RSSI,
    // while privacy stays 1. Row 0 is reported only once.
    const Case cases[] = {
        {"a new network is added, first seen = last seen",
         {{"10:00:00", {Heard(kHome, "home", -40, 1)}, {0}}},
         {"00:0F:66:0A:B3:10|home|-40|802.11 Infrastructure|1|10:00:00|10:00:00"}},
        {"an unknown network without a signal below 0 is ignored",
         {{"10:00:00", {Heard(kHome, "home", 0), Heard(kCafe, "cafe", 7)}, {}}},
         {}},
        {"a known network is refreshed even with rssi 0",
         {{"10:00:00", {Heard(kHome, "home", -40, 1)}, {0}}, {"10:00:07", {Heard(kHome, "home2", 0, 1, kIbss)}, {0}}},
         {"00:0F:66:0A:B3:10|home2|0|802.11 IBSS|1|10:00:00|10:00:07"}},
        {"privacy stays as first heard",
         {{"10:00:00", {Heard(kHome, "home", -40, 0)}, {0}}, {"10:00:01", {Heard(kHome, "home", -41, 1)}, {0}}},
         {"00:0F:66:0A:B3:10|home|-41|802.11 Infrastructure|0|10:00:00|10:00:01"}},
        {"an empty delivery changes nothing; rows only grow",
         {{"10:00:00", {Heard(kHome, "home", -40), Heard(kCafe, "cafe", -60)}, {0, 1}},
          {"10:00:01", {}, {}},
          {"10:00:02", {Heard(kCafe, "cafe", -61)}, {1}}},
         {"00:0F:66:0A:B3:10|home|-40|802.11 Infrastructure|0|10:00:00|10:00:00",
          "05:50:00:FF:0A:A0|cafe|-61|802.11 Infrastructure|0|10:00:00|10:00:02"}},
        {"a row added earlier in a delivery takes later entries",
         {{"10:00:00", {Heard(kHome, "home", -40, 1), Heard(kHome, "other", 0, 0)}, {0}}},
         {"00:0F:66:0A:B3:10|other|0|802.11 Infrastructure|1|10:00:00|10:00:00"}},
        {"the address must match exactly",
         {{"10:00:00",
           {Heard(kHome, "home", -40), Heard("00:0f:66:0a:b3:10", "lower", -41),
            Heard("00:0F:66:0A:B3:1", "short", -42)},
           {0, 1, 2}}},
         {"00:0F:66:0A:B3:10|home|-40|802.11 Infrastructure|0|10:00:00|10:00:00",
          "00:0f:66:0a:b3:10|lower|-41|802.11 Infrastructure|0|10:00:00|10:00:00",
          "00:0F:66:0A:B3:1|short|-42|802.11 Infrastructure|0|10:00:00|10:00:00"}},
        {"touched rows are reported once each, in the order first touched",
         {{"10:00:00", {Heard(kHome, "home", -40), Heard(kCafe, "cafe", -60)}, {0, 1}},
          {"10:00:01", {Heard(kCafe, "cafe", -61), Heard(kHome, "home", -41), Heard(kCafe, "cafe", -62)}, {1, 0}}},
         {"00:0F:66:0A:B3:10|home|-41|802.11 Infrastructure|0|10:00:00|10:00:01",
          "05:50:00:FF:0A:A0|cafe|-62|802.11 Infrastructure|0|10:00:00|10:00:01"}},
    };
    // Each case starts from an empty table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WifiNetwork> networks;
        for (const Delivery& d : c.deliveries) {
            const std::string time = d.time;
            // `time` is a fresh local for each delivery, and the clock captures it by reference
            // for the call. Example of the touched list: cafe, home, cafe return {1, 0}, so each
            // row appears once, in the order first touched.
            EXPECT_EQ(MergeScan(networks, d.scan, [&time] { return time; }), d.touched) << "at " << d.time;
        }
        EXPECT_EQ(Lines(networks), c.table);
    }
}

// One sighting with what the list's added columns come from.
WifiScanEntry Sighting(std::uint32_t frequencyMhz, std::vector<std::uint8_t> elements, std::uint32_t privacy,
                       std::int32_t rssi = -40)
{
    // Every sighting starts from the same home entry, so all of them merge into one row.
    WifiScanEntry e = Heard(kHome, "home", rssi, privacy);
    // dsConfig takes the frequency times 1000, so 2412 MHz is stored as 2412000.
    e.configuration.dsConfig = frequencyMhz * 1000;
    // An empty element list leaves ies empty, which is the "classic entry" case. Otherwise the
    // given elements follow fixed leading bytes.
    if (!elements.empty()) {
        e.ies = {0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0x11, 0};
        e.ies.insert(e.ies.end(), elements.begin(), elements.end());
    }
    return e;
}

// RSN elements offering PSK (WPA2) and SAE (WPA3); the WPA vendor element.
const std::vector<std::uint8_t> kRsnPsk = {48,   20,   1, 0, 0x00, 0x0F, 0xAC, 4,    1, 0, 0x00,
                                           0x0F, 0xAC, 4, 1, 0,    0x00, 0x0F, 0xAC, 2, 0, 0};
const std::vector<std::uint8_t> kRsnSae = {48,   20,   1, 0, 0x00, 0x0F, 0xAC, 4,    1, 0, 0x00,
                                           0x0F, 0xAC, 4, 1, 0,    0x00, 0x0F, 0xAC, 8, 0, 0};
const std::vector<std::uint8_t> kWpa = {221, 22, 0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2,
                                        1,   0,  0x00, 0x50, 0xF2, 2, 1, 0, 0x00, 0x50, 0xF2, 2};

// Channel, band and security are the network as last heard, refreshed by
// every sighting; privacy, the log's "WEP" column, stays as first heard.
TEST(MergeScanTest, ChannelBandAndSecurityFollowEverySighting)
{
    struct Case {
        const char* name;
        std::vector<WifiScanEntry> sightings;  // one delivery each
        std::string row;                       // channel|band|security|privacy
    };
    // As the expected rows show, 2412 gives channel 1 and 5180 channel 36, 5955 gives channel 1 in
    // the 6 band, and 2484 gives 14. A later frequency 0 clears channel and band. With no RSN or
    // WPA element, the privacy flag alone chooses WEP or Open.
    const Case cases[] = {
        {"first heard", {Sighting(2412, kRsnPsk, 1)}, "1|2.4|WPA2|1"},
        {"moved to 5 GHz and to WPA3", {Sighting(2412, kRsnPsk, 1), Sighting(5180, kRsnSae, 1)}, "36|5|WPA3|1"},
        {"6 GHz", {Sighting(5955, kRsnSae, 1)}, "1|6|WPA3|1"},
        {"refreshed by a sighting without a signal",
         {Sighting(2412, kRsnPsk, 1), Sighting(2437, kWpa, 1, 0)},
         "6|2.4|WPA|1"},
        {"opened up; privacy stays as first heard",
         {Sighting(2412, kRsnPsk, 1), Sighting(2412, {0, 0}, 0)},
         "1|2.4|Open|1"},
        {"WEP: no RSN or WPA element, privacy set", {Sighting(2484, {0, 0}, 1)}, "14|2.4|WEP|1"},
        {"a frequency that is no channel", {Sighting(2412, kRsnPsk, 1), Sighting(0, kRsnPsk, 1)}, "||WPA2|1"},
        {"a classic entry, protected", {Sighting(2412, {}, 1)}, "1|2.4|WEP|1"},
        {"a classic entry, open", {Sighting(2412, {}, 0)}, "1|2.4|Open|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WifiNetwork> networks;
        for (const WifiScanEntry& sighting : c.sightings)
            MergeScan(networks, {sighting}, [] { return std::string("10:00:00"); });
        ASSERT_EQ(networks.size(), 1u);
        const WifiNetwork& n = networks[0];
        EXPECT_EQ(n.channelText + "|" + n.bandText + "|" + n.securityText + "|" + std::to_string(n.privacy), c.row);
    }
}

// The walk goes on past a match: a table that somehow holds an address twice
// has both rows refreshed.
TEST(MergeScanTest, EveryRowOfTheAddressIsRefreshed)
{
    // Two rows are given the same address by hand, since merging one delivery adds at most one row
    // per exact address.
    std::vector<WifiNetwork> networks(2);
    for (WifiNetwork& n : networks) {
        n.macText = kHome;
        n.firstSeen = n.lastSeen = "09:00:00";
    }
    // Both rows match, so both indices come back in row order and both take the new last-seen time
    // and SSID.
    EXPECT_EQ(MergeScan(networks, {Heard(kHome, "home", -40)}, [] { return std::string("10:00:00"); }),
              (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(networks[0].lastSeen, "10:00:00");
    EXPECT_EQ(networks[1].lastSeen, "10:00:00");
    EXPECT_EQ(networks[1].ssid, "home");
}

}  // namespace
}  // namespace trawlet
