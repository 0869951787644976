/*
 * Checks WifiProperties, whose queries and sets each send one 1024-byte OID request over a
 * ScriptedChannel's device and decode or encode the value in the driver's layout. Each query case
 * queues one reply holding the OID at offset 0 and the case's data at 4, with an error code, then
 * compares the decoded value, turned into text, with the expected text and checks the single
 * request sent. Each set case runs twice, against a success and then an EPERM reply, and its first
 * request must hold the OID and data followed by zeros. Failed queries must show their empty
 * result, not what the driver left behind.
 */
#include "ScriptedChannel.h"

#include "wifi/WifiProperties.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace trawlet::test {
namespace {

using namespace ndisuio;

std::string Join(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const auto& text : texts) {
        joined += joined.empty() ? "" : ",";
        joined += text;
    }
    return joined;
}

template <typename Numbers>
std::string JoinNumbers(const Numbers& numbers)
{
    std::string joined;
    for (auto n : numbers) {
        joined += joined.empty() ? "" : ",";
        joined += std::to_string(n);
    }
    return joined;
}

// The prefix tells success from failure, since a failed query leaves the array's values as they
// were.
std::string Rates(bool ok, const std::array<std::int32_t, 8>& rates)
{
    return (ok ? "ok " : "failed ") + JoinNumbers(rates);
}

// Fields are listed in the struct's order while the driver counters hold 1 to 12 in the driver's
// order, so each expected number is that field's place in the driver's layout; ackFailureCount,
// for one, is 8.
std::string Statistics(const WifiStatistics& s)
{
    return JoinNumbers(std::array<std::uint32_t, 12>{
        s.ackFailureCount, s.failedCount, s.fcsErrorCount, s.frameDuplicateCount, s.multicastReceivedFrameCount,
        s.multicastTransmittedFrameCount, s.multipleRetryCount, s.receivedFragmentCount, s.retryCount,
        s.rtsFailureCount, s.rtsSuccessCount, s.transmittedFragmentCount});
}

// Each word is appended as four little-endian bytes at the current end.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (auto word : words)
        Put32(bytes, bytes.size(), word);
    return bytes;
}

std::vector<std::uint8_t> StatisticsData()
{
    // Length, padding, then the counters in the driver's order: 1..12, each
    // with a high word that must not show.
    std::vector<std::uint8_t> bytes(8 + 12 * 8);
    for (std::uint32_t i = 0; i < 12; ++i) {
        StoreLe32(bytes.data() + 8 + 8 * i, i + 1);
        StoreLe32(bytes.data() + 12 + 8 * i, 0xAB);
    }
    return bytes;
}

struct QueryCase {
    const char* name;
    std::uint32_t oid;
    std::vector<std::uint8_t> data;  // what the driver puts at offset 4
    int error;
    std::function<std::string(WifiProperties&)> query;
    std::string expected;
};

// Calls the member function named by the pointer on p.
std::string Text(std::string (WifiProperties::*query)(), WifiProperties& p)
{
    return (p.*query)();
}
std::string Number(std::int32_t (WifiProperties::*query)(), WifiProperties& p)
{
    return std::to_string((p.*query)());
}

std::vector<QueryCase> QueryCases()
{
    using P = WifiProperties;
    // These wrap a member pointer into a callable on the properties object, so queries of
    // different return types share the one std::string column of the table.
    auto text = [](auto query) { return [query](P& p) { return Text(query, p); }; };
    auto number = [](auto query) { return [query](P& p) { return Number(query, p); }; };
    auto rates = [](bool (P::*query)(std::array<std::int32_t, 8>&)) {
        return [query](P& p) {
            // Filled with 9s so that a failed query leaving the array untouched shows in the text.
            std::array<std::int32_t, 8> values{9, 9, 9, 9, 9, 9, 9, 9};
            const bool ok = (p.*query)(values);
            return Rates(ok, values);
        };
    };
    auto configuration = [](P& p) {
        const auto c = p.QueryConfiguration();
        // Printed in this field order; the driver layout has beaconPeriod as the second word and
        // atimWindow as the third, so data 32,100,3,... prints as 3,100,...
        return JoinNumbers(std::array{c.atimWindow, c.beaconPeriod, c.dsConfig, c.hopPattern, c.hopSet, c.dwellTime});
    };
    // A length field of 40 over only 32 characters: the SSID must come out as those 32 characters.
    std::vector<std::uint8_t> ssid32(36, 'x');
    StoreLe32(ssid32.data(), 40);

    // Unknown codes decode to empty text (privacy filter 2, WEP status 4, power mode 3), and WEP
    // status 256 is read as a whole 32-bit word. Network types skip the unknown 5 and read only
    // the values present even when the count says 0xFFFFFFFF. Rates are unsigned bytes, 0xFF
    // giving 255, and a 2-byte reply leaves the rest 0.
    return {
        {"privacy filter WEP", 0x0D010119, Words({1}), 0, text(&P::QueryPrivacyFilter), "WEP"},
        {"privacy filter 2", 0x0D010119, Words({2}), 0, text(&P::QueryPrivacyFilter), ""},
        {"authentication auto switch", 0x0D010118, Words({2}), 0, text(&P::QueryAuthenticationMode), "Auto Switch"},
        {"WEP status 3", 0x0D01011B, Words({3}), 0, text(&P::QueryWepStatus), "Not Supported"},
        {"WEP status 4", 0x0D01011B, Words({4}), 0, text(&P::QueryWepStatus), ""},
        {"WEP status 256 is not 0", 0x0D01011B, Words({256}), 0, text(&P::QueryWepStatus), ""},
        {"infrastructure mode 2", 0x0D010108, Words({2}), 0, text(&P::QueryInfrastructureMode), "802.11 Auto Unknown"},
        {"power mode 2", 0x0D010216, Words({2}), 0, text(&P::QueryPowerMode), "802.11 Fast PSP"},
        {"power mode 3", 0x0D010216, Words({3}), 0, text(&P::QueryPowerMode), ""},
        {"network type in use FH", 0x0D010204, Words({0}), 0, text(&P::QueryNetworkTypeInUse), "802.11 FH"},
        {"network types 1 5 0", 0x0D010203, Words({3, 1, 5, 0}), 0,
         [](P& p) { return Join(p.QueryNetworkTypesSupported()); }, "802.11 DS,802.11 FH"},
        {"network types counted past the reply", 0x0D010203, Words({0xFFFFFFFF, 1, 0}), 0,
         [](P& p) { return Join(p.QueryNetworkTypesSupported()); }, "802.11 DS,802.11 FH"},
        {"SSID", 0x0D010102,
         [] {
             // Length 4 over five characters: the X must not appear.
             auto d = Words({4});
             d.insert(d.end(), {'h', 'o', 'm', 'e', 'X'});
             return d;
         }(),
         0, text(&P::QuerySsid), "home"},
        {"SSID length beyond 32", 0x0D010102, ssid32, 0, text(&P::QuerySsid), std::string(32, 'x')},
        {"BSSID", 0x0D010101, {0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10}, 0, text(&P::QueryBssid), "00:0F:66:0A:B3:10"},
        {"configuration", 0x0D010211, Words({32, 100, 3, 5180000, 16, 4, 5, 6}), 0, configuration,
         "3,100,5180000,4,5,6"},
        {"statistics", 0x0D020212, StatisticsData(), 0, [](P& p) { return Statistics(p.QueryStatistics()); },
         "8,3,12,9,11,2,5,10,4,7,6,1"},
        {"desired rates",
         0x0D010210,
         {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0xFF, 0},
         0,
         rates(&P::QueryDesiredRates),
         "ok 130,132,139,150,12,18,255,0"},
        {"supported rates", 0x0D01020E, {2, 4}, 0, rates(&P::QuerySupportedRates), "ok 2,4,0,0,0,0,0,0"},
        {"TX antenna", 0x0D01020D, Words({1}), 0, number(&P::QueryTxAntennaSelected), "1"},
        {"RX antenna", 0x0D01020C, Words({2}), 0, number(&P::QueryRxAntennaSelected), "2"},
        {"antennas", 0x0D01020B, Words({4}), 0, number(&P::QueryNumberOfAntennas), "4"},
        {"RTS threshold", 0x0D01020A, Words({2347}), 0, number(&P::QueryRtsThreshold), "2347"},
        {"fragmentation threshold", 0x0D010209, Words({256}), 0, number(&P::QueryFragmentationThreshold), "256"},
        {"RSSI", 0x0D010206, Words({static_cast<std::uint32_t>(-61)}), 0, number(&P::QueryRssi), "-61"},
        {"TX power", 0x0D010205, Words({100}), 0, number(&P::QueryTxPowerLevel), "100"},

        // Failures, with data the driver left behind that must not show.
        {"privacy filter fails", 0x0D010119, Words({1}), EIO, text(&P::QueryPrivacyFilter), ""},
        {"network types fail", 0x0D010203, Words({1, 1}), EIO,
         [](P& p) { return Join(p.QueryNetworkTypesSupported()); }, ""},
        {"SSID fails", 0x0D010102, {}, ENOTCONN, text(&P::QuerySsid), ""},
        {"BSSID fails", 0x0D010101, {}, ENOTCONN, text(&P::QueryBssid), ""},
        {"configuration fails", 0x0D010211, {}, EIO, configuration, "0,0,0,0,0,0"},
        {"statistics fail",
         0x0D020212,
         {},
         EIO,
         [](P& p) { return Statistics(p.QueryStatistics()); },
         "0,0,0,0,0,0,0,0,0,0,0,0"},
        {"rates fail and stay untouched", 0x0D010210, {}, EIO, rates(&P::QueryDesiredRates), "failed 9,9,9,9,9,9,9,9"},
        {"RSSI on an unbound channel", 0x0D010206, {}, ENODEV, number(&P::QueryRssi), "-1"},
    };
}

TEST(WifiPropertiesTest, QueriesDecodeTheirValueAndFailToTheirEmptyResult)
{
    for (const auto& c : QueryCases()) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        WifiProperties properties(*channel.device);
        std::vector<std::uint8_t> reply;
        Put32(reply, 0, c.oid);
        reply.insert(reply.end(), c.data.begin(), c.data.end());
        // The reply carries the case's error, so failure cases get it together with any leftover
        // data.
        channel.driver->Queue({c.error, reply, {}});

        EXPECT_EQ(c.query(properties), c.expected);
        const auto sent = channel.Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, 0x12C804u);
        // The request input starts with the OID; the code and both sizes are the same for every
        // query.
        EXPECT_EQ(LoadLe32(sent[0].input.data()), c.oid);
        EXPECT_EQ(sent[0].input.size(), 1024u);
        EXPECT_EQ(sent[0].outputSize, 1024u);
    }
}

struct SetCase {
    const char* name;
    std::function<bool(WifiProperties&)> set;
    std::uint32_t oid;
    std::vector<std::uint8_t> data;  // the start of the data area; the rest must be zero
};

std::vector<SetCase> SetCases()
{
    using P = WifiProperties;
    // A 40-character SSID is sent with length 32 and only its first 32 characters.
    std::vector<std::uint8_t> longSsid = Words({32});
    longSsid.insert(longSsid.end(), 32, 'n');
    return {
        {"privacy filter", [](P& p) { return p.SetPrivacyFilter(1); }, 0x0D010119, Words({1})},
        {"authentication mode", [](P& p) { return p.SetAuthenticationMode(2); }, 0x0D010118, Words({2})},
        {"disassociate", [](P& p) { return p.Disassociate(); }, 0x0D010115, {}},
        {"WEP status", [](P& p) { return p.SetWepStatus(3); }, 0x0D01011B, Words({3})},
        {"add WEP key", [](P& p) { return p.SetWepKey(true, 2, "abcde"); }, 0x0D010113,
         [] {
             // The first word 17 is 12 bytes for the three words plus 5 key bytes; then come the
             // second argument, 2, and the key length, 5.
             auto d = Words({17, 2, 5});
             d.insert(d.end(), {'a', 'b', 'c', 'd', 'e'});
             return d;
         }()},
        {"remove WEP key", [](P& p) { return p.SetWepKey(false, 2, "ignored"); }, 0x0D010114, Words({2})},
        {"configuration",
         [](P& p) {
             // The set writes the 32 and 16 of the layout itself and puts the six given values at
             // their driver positions.
             return p.SetConfiguration({3, 100, 2437000, 4, 5, 6});
         },
         0x0D010211, Words({32, 100, 3, 2437000, 16, 4, 5, 6})},
        {"desired rates",
         [](P& p) {
             return p.SetDesiredRates({2, 4, 11, 22, 0x8C, 0, 0, 0x6C});
         },
         0x0D010210,
         {2, 4, 11, 22, 0x8C, 0, 0, 0x6C}},
        {"TX antenna", [](P& p) { return p.SetTxAntennaSelected(1); }, 0x0D01020D, Words({1})},
        {"RX antenna", [](P& p) { return p.SetRxAntennaSelected(2); }, 0x0D01020C, Words({2})},
        {"RTS threshold", [](P& p) { return p.SetRtsThreshold(2347); }, 0x0D01020A, Words({2347})},
        {"fragmentation threshold", [](P& p) { return p.SetFragmentationThreshold(512); }, 0x0D010209, Words({512})},
        {"infrastructure mode", [](P& p) { return p.SetInfrastructureMode(0); }, 0x0D010108, Words({0})},
        {"TX power", [](P& p) { return p.SetTxPowerLevel(50); }, 0x0D010205, Words({50})},
        {"power mode", [](P& p) { return p.SetPowerMode(1); }, 0x0D010216, Words({1})},
        {"network type", [](P& p) { return p.SetNetworkTypeInUse(1); }, 0x0D010204, Words({1})},
        {"SSID", [](P& p) { return p.SetSsid("home"); }, 0x0D010102,
         [] {
             auto d = Words({4});
             d.insert(d.end(), {'h', 'o', 'm', 'e'});
             return d;
         }()},
        {"SSID longer than 32", [](P& p) { return p.SetSsid(std::string(40, 'n')); }, 0x0D010102, longSsid},
        {"BSSID",
         [](P& p) {
             return p.SetBssid({0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10});
         },
         0x0D010101,
         {0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10}},
    };
}

TEST(WifiPropertiesTest, SetsSendTheValueInTheDriversLayoutAndReportTheOutcome)
{
    for (const auto& c : SetCases()) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        WifiProperties properties(*channel.device);
        // The first reply succeeds and the second fails with EPERM, so the same set must return
        // true and then false.
        channel.driver->Queue({});
        channel.driver->Queue({EPERM, {}, {}});

        EXPECT_TRUE(c.set(properties));
        EXPECT_FALSE(c.set(properties));

        // Only the first request's bytes are checked.
        const auto sent = channel.Sent().at(0);
        EXPECT_EQ(sent.code, 0x12C814u);
        ASSERT_EQ(sent.input.size(), 1024u);
        EXPECT_EQ(sent.outputSize, 1024u);
        // Comparing all 1024 bytes checks that nothing past the data is set.
        std::vector<std::uint8_t> expected(1024);
        StoreLe32(expected.data(), c.oid);
        std::copy(c.data.begin(), c.data.end(), expected.begin() + 4);
        EXPECT_EQ(sent.input, expected);
    }
}

TEST(WifiPropertiesTest, AWepKeyTooLongForTheRequestIsCut)
{
    ScriptedChannel channel;
    WifiProperties properties(*channel.device);
    channel.driver->Queue({});
    EXPECT_TRUE(properties.SetWepKey(true, 0, std::string(5000, 'k')));
    const auto sent = channel.Sent().at(0);
    ASSERT_EQ(sent.input.size(), 1024u);
    // The key length sits 12 bytes into the data area; 4 bytes of OID and 12 of header leave 1008
    // bytes of key, which fill the buffer to its last byte.
    EXPECT_EQ(LoadLe32(sent.input.data() + 4 + 8), 1024u - 16);
    EXPECT_EQ(sent.input.back(), 'k');
}

}  // namespace
}  // namespace trawlet::test
