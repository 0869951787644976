/*
 * Tests NdisuioDevice::ScanNetworks against a scripted driver. Each scan sends a trigger request
 * and then a list query. The test builds the list query's reply byte by byte, queues it with
 * chosen errors and byte counts, and compares what the device decodes. EntryBytes and ListReply
 * lay out entries at fixed offsets: classic ones of 104 bytes, and extended ones with IEs from
 * byte 116. Each case can then bend one field: Length, SsidLength, IELength, NumberOfItems or the
 * claimed byte count. Other tests cover retrying a list that needs more than 8192 bytes, carrying
 * that size into the next scan, the configuration and rate fields, and FormatMacText.
 */
#include "ScriptedChannel.h"

#include "platform/SystemMessageText.h"
#include "wifi/FormatMacText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>

namespace trawlet::test {
namespace {

using namespace ndisuio;

// One BSSID entry as a driver would send it; the defaults are an ordinary
// infrastructure network.
struct Bssid {
    std::array<std::uint8_t, 6> mac{0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10};
    // SsidLength is kept apart from ssidField so a case can claim more or fewer bytes than the
    // field holds; the default 4 matches "home".
    std::uint32_t ssidLength = 4;
    std::string ssidField = "home";
    std::uint32_t privacy = 1;
    std::int32_t rssi = -57;
    std::uint32_t networkType = 1;
    std::uint32_t mode = 1;
    // The entry's own claim of its size, which the walk uses to step to the next entry; EntryBytes
    // still writes at least 104 bytes, so a smaller claim sits on a full record.
    std::uint32_t length = 104;
    // Written at 112 and 116 when given, growing the entry as needed.
    std::optional<std::uint32_t> ieLength;
    // Copied from the IE offset whatever ieLength says, so a case can set an IELength that
    // disagrees with the bytes present.
    std::vector<std::uint8_t> ies;
};

std::vector<std::uint8_t> EntryBytes(const Bssid& b)
{
    // At least 104 bytes, because every fixed field below is written up to offset 104 even when
    // Length claims less, as with 103 or 0.
    std::vector<std::uint8_t> bytes(std::max<std::size_t>(b.length, 104));
    if (b.ieLength)
        Put32(bytes, kBssidExIeLengthOffset, *b.ieLength);
    if (!b.ies.empty()) {
        bytes.resize(std::max(bytes.size(), kBssidExIesOffset + b.ies.size()));
        std::copy(b.ies.begin(), b.ies.end(), bytes.begin() + kBssidExIesOffset);
    }
    Put32(bytes, kBssidLengthOffset, b.length);
    std::copy(b.mac.begin(), b.mac.end(), bytes.begin() + 4);
    Put32(bytes, 12, b.ssidLength);
    std::copy(b.ssidField.begin(), b.ssidField.end(), bytes.begin() + 16);
    Put32(bytes, 48, b.privacy);
    // The signed RSSI is stored as its two's-complement bits, so the expected -57 comes back only
    // if the device reads the field as signed.
    Put32(bytes, 52, static_cast<std::uint32_t>(b.rssi));
    Put32(bytes, 56, b.networkType);
    Put32(bytes, 60, 32);       // configuration Length
    Put32(bytes, 64, 100);      // BeaconPeriod
    Put32(bytes, 68, 7);        // ATIMWindow
    Put32(bytes, 72, 2412000);  // DSConfig
    Put32(bytes, 76, 16);       // FHConfig Length
    Put32(bytes, 80, 1);        // HopPattern
    Put32(bytes, 84, 2);        // HopSet
    Put32(bytes, 88, 3);        // DwellTime
    Put32(bytes, 92, b.mode);
    // These come back as signed 32-bit numbers, so 0x82 is expected as 130 in the rates test.
    const std::uint8_t rates[8] = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24};
    std::copy(std::begin(rates), std::end(rates), bytes.begin() + 96);
    return bytes;
}

// The list query's reply: the Oid, NumberOfItems, the entries.
std::vector<std::uint8_t> ListReply(const std::vector<Bssid>& entries, std::optional<std::uint32_t> numberOfItems = {})
{
    std::vector<std::uint8_t> bytes;
    Put32(bytes, 0, kOidBssidList);
    // Defaults to the real count; a case may claim more, such as 0xFFFFFFFF, to show the walk
    // stops at the reply's bytes instead of this count.
    Put32(bytes, 4, numberOfItems.value_or(static_cast<std::uint32_t>(entries.size())));
    for (const auto& entry : entries) {
        const auto more = EntryBytes(entry);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

// What the table compares: the fields a row is about, one line per entry.
std::string Summary(const WifiScanEntry& e)
{
    return e.macText + "|" + e.ssid + "|" + std::to_string(e.rssi) + "|" + std::to_string(e.privacy) + "|" +
           e.modeText + "|" + e.networkTypeText;
}

// The summary of a default Bssid: mode 1 reads as infrastructure and network type 1 as DS.
constexpr char kHome[] = "00:0F:66:0A:B3:10|home|-57|1|802.11 Infrastructure|802.11 DS";

struct ScanCase {
    const char* name;
    std::vector<std::uint8_t> list;
    std::optional<std::uint32_t> count;  // the byte count the driver claims, if not the reply's size
    // Errors the scripted driver returns for the trigger and for the list query; 0 means success.
    int triggerError;
    int listError;
    std::vector<std::string> expected;
};

std::vector<ScanCase> ScanCases()
{
    Bssid longFirst;
    longFirst.length = 120;
    Bssid second;
    second.mac = {0x05, 0x50, 0x00, 0xFF, 0x0A, 0xA0};
    second.ssidField = "next";
    Bssid full32;
    full32.ssidLength = 32;
    full32.ssidField = std::string(32, 'S');
    Bssid fourThenMore;
    fourThenMore.ssidField = "cafeBAR!";
    Bssid zeroThird;
    zeroThird.ssidLength = 8;
    // Built with an explicit length of 8 so the embedded zero byte stays in the field.
    zeroThird.ssidField = std::string("ab\0cdefg", 8);
    Bssid longLength;
    // Claims far more than the 32-byte field; the expected SSID is exactly those 32 bytes.
    longLength.ssidLength = 0xFFFFFFFF;
    longLength.ssidField = std::string(32, 'L');
    Bssid adHocDs;
    adHocDs.mode = 0;
    adHocDs.networkType = 1;
    Bssid oddValues;
    oddValues.mode = 5;
    oddValues.networkType = 3;
    oddValues.privacy = 0;
    oddValues.rssi = -91;
    Bssid tooLong;
    tooLong.length = 400;
    Bssid tooShort;
    tooShort.length = 103;
    Bssid zeroLength;
    zeroLength.length = 0;

    auto pastEnd = ListReply({{}, tooLong});
    // The second entry claims 400 bytes, but the reply is cut to 200 of them after the 8-byte
    // header and the first 104-byte entry.
    pastEnd.resize(8 + 104 + 200);
    auto truncated = ListReply({{}, second});
    // One byte short of the second 104-byte entry, so it can't be read whole.
    truncated.resize(truncated.size() - 1);

    return {
        {"no items", ListReply({}), {}, 0, 0, {}},
        {"a second entry is read Length bytes after the first",
         ListReply({longFirst, second}),
         {},
         0,
         0,
         {kHome, "05:50:00:FF:0A:A0|next|-57|1|802.11 Infrastructure|802.11 DS"}},
        {"a 32-byte SSID without a zero byte",
         ListReply({full32}),
         {},
         0,
         0,
         {"00:0F:66:0A:B3:10|" + std::string(32, 'S') + "|-57|1|802.11 Infrastructure|802.11 DS"}},
        {"SsidLength 4 cuts the field",
         ListReply({fourThenMore}),
         {},
         0,
         0,
         {"00:0F:66:0A:B3:10|cafe|-57|1|802.11 Infrastructure|802.11 DS"}},
        {"a zero third byte ends the SSID",
         ListReply({zeroThird}),
         {},
         0,
         0,
         {"00:0F:66:0A:B3:10|ab|-57|1|802.11 Infrastructure|802.11 DS"}},
        {"an SsidLength beyond 32 reads 32 bytes",
         ListReply({longLength}),
         {},
         0,
         0,
         {"00:0F:66:0A:B3:10|" + std::string(32, 'L') + "|-57|1|802.11 Infrastructure|802.11 DS"}},
        {"IBSS in use on DS", ListReply({adHocDs}), {}, 0, 0, {"00:0F:66:0A:B3:10|home|-57|1|802.11 IBSS|802.11 DS"}},
        {"values outside the tables give empty texts",
         ListReply({oddValues}),
         {},
         0,
         0,
         {"00:0F:66:0A:B3:10|home|-91|0||"}},
        {"a refused trigger still reads the list", ListReply({{}}), {}, EPERM, 0, {kHome}},
        {"a busy adapter still reads the list", ListReply({{}}), {}, EBUSY, 0, {kHome}},
        {"a refused trigger and a failed list query", ListReply({{}}), {}, EPERM, ENODEV, {}},
        {"a failed list query", ListReply({{}}), {}, 0, ENOBUFS, {}},
        {"a Length past the bytes returned ends the walk", pastEnd, {}, 0, 0, {kHome}},
        {"a Length shorter than the record ends the walk", ListReply({{}, tooShort, {}}), {}, 0, 0, {kHome}},
        {"a zero Length ends the walk", ListReply({{}, zeroLength, {}}), {}, 0, 0, {kHome}},
        {"an entry cut short by the reply is not read", truncated, {}, 0, 0, {kHome}},
        {"a count larger than the entries", ListReply({{}}, 0xFFFFFFFF), {}, 0, 0, {kHome}},
        {"a byte count beyond the buffer reads only the buffer", ListReply({{}}, 0xFFFFFFFF), 100000, 0, 0, {kHome}},
        {"a byte count too short for NumberOfItems", ListReply({{}}), 6, 0, 0, {}},
        {"a byte count that cuts the first entry", ListReply({{}}), 8 + 103, 0, 0, {}},
    };
}

TEST(ScanNetworksTest, DecodesTheDriversListAndNeverReadsPastItsReply)
{
    for (const auto& c : ScanCases()) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        // The first queued reply answers the trigger, the second the list query; the EPERM and
        // EBUSY cases expect the list query to run after a failed trigger.
        channel.driver->Queue({c.triggerError, {}, {}});
        channel.driver->Queue({c.listError, c.list, c.count});

        std::vector<std::string> got;
        for (const auto& entry : channel.device->ScanNetworks())
            got.push_back(Summary(entry));
        EXPECT_EQ(got, c.expected);

        // Sent() leaves out the bind request answered in ScriptedChannel's constructor, so index 0
        // is the trigger.
        const auto sent = channel.Sent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].code, 0x12C814u);
        EXPECT_EQ(LoadLe32(sent[0].input.data()), 0x0D01011Au);
        // On a first scan both requests carry 8192-byte input and output buffers, whatever the
        // reply holds.
        EXPECT_EQ(sent[0].input.size(), 8192u);
        EXPECT_EQ(sent[0].outputSize, 8192u);
        EXPECT_EQ(sent[1].code, 0x12C804u);
        EXPECT_EQ(LoadLe32(sent[1].input.data()), 0x0D010217u);
        EXPECT_EQ(sent[1].input.size(), 8192u);
        EXPECT_EQ(sent[1].outputSize, 8192u);
        // The last failure's text: the list query's, else the trigger's.
        const int failure = c.listError != 0 ? c.listError : c.triggerError;
        EXPECT_EQ(channel.device->LastErrorText(), failure != 0 ? SystemMessageText(failure) : "");
    }
}

// An extended entry of 116 + IELength bytes and padding, as drivers send it.
Bssid Extended(std::vector<std::uint8_t> ies, std::uint8_t last)
{
    Bssid b;
    b.mac[5] = last;
    b.ieLength = static_cast<std::uint32_t>(ies.size());
    // Rounds 116 plus the IE bytes up to a multiple of 4: Ies(21) is 33 bytes, and 116 + 33 = 149
    // pads to 152; Ies(24) is 36 bytes and needs no padding.
    b.length = static_cast<std::uint32_t>((116 + ies.size() + 3) / 4 * 4);
    b.ies = std::move(ies);
    return b;
}

// Fixed fields (timestamp, beacon interval 100, capabilities ESS + privacy),
// then this many bytes of elements.
std::vector<std::uint8_t> Ies(std::size_t elementBytes)
{
    // Twelve fixed bytes, so Ies(n) holds 12 + n bytes.
    std::vector<std::uint8_t> ies = {1, 2, 3, 4, 5, 6, 7, 8, 100, 0, 0x11, 0};
    for (std::size_t i = 0; i < elementBytes; ++i)
        ies.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return ies;
}

// Extended entries are read as classic ones with their IEs; the IEs must hold
// the fixed fields and end inside the entry's Length, or the entry reads as a
// classic one. The walk goes by Length either way and never past the reply.
TEST(ScanNetworksTest, CarriesTheIesOfExtendedEntriesThatHoldThem)
{
    struct Case {
        const char* name;
        std::vector<Bssid> entries;
        std::optional<std::uint32_t> count;    // the byte count the driver claims, if not the reply's size
        std::vector<std::size_t> expectedIes;  // bytes of IEs carried, per entry read
    };
    // Copies a Bssid and applies one change, so a case can bend a single field of a built entry.
    auto with = [](Bssid b, auto change) {
        change(b);
        return b;
    };
    const Bssid classic;
    const Bssid second = Extended(Ies(21), 2);  // 116 + 33, padded to 152
    // Extended(Ies(24), 1) has IELength 36 and Length 152, so IELength 37 needs 153 bytes and the
    // entry reads as classic. IELength 11 is short of the 12 fixed bytes, and Lengths 112 and 115
    // lie between 104 and 116. The cut cases end the reply inside the second entry: at 140 of its
    // bytes, within its 33 IE bytes after the 116-byte header, then at 151, one short of its 152.
    const Case cases[] = {
        {"a classic entry has none", {classic, second}, {}, {0, 33}},
        {"an extended entry without padding", {Extended(Ies(24), 1), second}, {}, {36, 33}},
        {"an extended entry padded by three", {Extended(Ies(1), 1), second}, {}, {13, 33}},
        {"the fixed fields alone", {Extended(Ies(0), 1), second}, {}, {12, 33}},
        {"room after the IEs beyond padding",
         {with(Extended(Ies(5), 1), [](Bssid& b) { b.length += 64; }), second},
         {},
         {17, 33}},
        {"IELength one past Length",
         {with(Extended(Ies(24), 1), [](Bssid& b) { b.ieLength = 37; }), second},
         {},
         {0, 33}},
        {"IELength far past Length",
         {with(Extended(Ies(24), 1), [](Bssid& b) { b.ieLength = 0xFFFFFFFF; }), second},
         {},
         {0, 33}},
        {"IELength short of the fixed fields",
         {with(Extended(Ies(0), 1), [](Bssid& b) { b.ieLength = 11; }), second},
         {},
         {0, 33}},
        {"IELength zero", {with(Extended(Ies(0), 1), [](Bssid& b) { b.ieLength = 0; }), second}, {}, {0, 33}},
        {"a Length between the layouts reads as classic",
         {with(classic, [](Bssid& b) { b.length = 112; }), second},
         {},
         {0, 33}},
        {"a Length of 115", {with(classic, [](Bssid& b) { b.length = 115; }), second}, {}, {0, 33}},
        {"a zero Length after an extended entry ends the walk",
         {Extended(Ies(3), 1), with(second, [](Bssid& b) { b.length = 0; }), second},
         {},
         {15}},
        {"an extended entry whose IEs the reply cuts is not read", {classic, second}, 8 + 104 + 140, {0}},
        {"nor one whose padding it cuts", {classic, second}, 8 + 104 + 151, {0}},
        {"the same uncut", {classic, second}, 8 + 104 + 152, {0, 33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        // An empty reply answers the trigger with success.
        channel.driver->Queue({});
        channel.driver->Queue({0, ListReply(c.entries), c.count});
        const auto entries = channel.device->ScanNetworks();
        std::vector<std::size_t> got;
        for (const auto& entry : entries)
            got.push_back(entry.ies.size());
        EXPECT_EQ(got, c.expectedIes);
        // Only the entries read are checked, in order against those sent; an entry without IEs is
        // checked by its summary alone.
        for (std::size_t i = 0; i < entries.size() && i < c.entries.size(); ++i) {
            const auto& sent = c.entries[i];
            EXPECT_EQ(Summary(entries[i]),
                      FormatMacText(sent.mac.data(), 6) + "|home|-57|1|802.11 Infrastructure|802.11 DS");
            if (!entries[i].ies.empty()) {
                EXPECT_EQ(entries[i].ies, sent.ies);
            }
        }
    }
}

// A list of this many distinct networks.
std::vector<Bssid> Crowd(std::size_t count)
{
    std::vector<Bssid> crowd(count);
    for (std::size_t i = 0; i < count; ++i)
        crowd[i].mac = {0x02, 0, 0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    return crowd;
}

constexpr std::uint32_t ListBytes(std::uint32_t networks)
{
    // 8 bytes of Oid and NumberOfItems plus 104 bytes per entry: ListBytes(90) is 9368, more than
    // the first 8192-byte buffer.
    return 8 + 104 * networks;
}

TEST(ScanNetworksTest, AListLargerThanTheBufferIsAskedForAgainWithTheSizeItNeeds)
{
    struct Case {
        const char* name;
        std::vector<ScriptedDeviceControl::Reply> listReplies;
        std::size_t expectedNetworks;
        std::vector<std::uint32_t> expectedSizes;  // of each list query
        int expectedError;
    };
    // An ENOBUFS reply without bytes, whose count is the size the list needs.
    const auto tooSmall = [](std::uint32_t needed) { return ScriptedDeviceControl::Reply{ENOBUFS, {}, needed}; };
    // The expected sizes show 8192 first and then each size asked for, with three list queries at
    // most in these cases. No further query follows a needed size of 100, a size of 0xFFFFFFFF, or
    // a count on an error other than ENOBUFS.
    const Case cases[] = {
        {"90 networks: the size needed, then all of them",
         {tooSmall(ListBytes(90)), {0, ListReply(Crowd(90)), {}}},
         90,
         {8192, ListBytes(90)},
         0},
        {"the list grew between the asks",
         {tooSmall(ListBytes(90)), tooSmall(ListBytes(91)), {0, ListReply(Crowd(91)), {}}},
         91,
         {8192, ListBytes(90), ListBytes(91)},
         0},
        {"still growing after three asks",
         {tooSmall(ListBytes(90)), tooSmall(ListBytes(91)), tooSmall(ListBytes(92))},
         0,
         {8192, ListBytes(90), ListBytes(91)},
         ENOBUFS},
        {"too small, yet no larger size", {tooSmall(100)}, 0, {8192}, ENOBUFS},
        {"a size beyond any real list", {tooSmall(0xFFFFFFFF)}, 0, {8192}, ENOBUFS},
        {"another failure's count is no size", {{EIO, {}, ListBytes(90)}}, 0, {8192}, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        // Answers the trigger; the list replies follow in order.
        channel.driver->Queue({});
        for (const auto& reply : c.listReplies)
            channel.driver->Queue(reply);

        const auto entries = channel.device->ScanNetworks();
        ASSERT_EQ(entries.size(), c.expectedNetworks);
        std::set<std::string> macs;
        for (const auto& entry : entries)
            macs.insert(entry.macText);
        // Distinct MACs show each network was decoded once, not one entry repeated.
        EXPECT_EQ(macs.size(), c.expectedNetworks);

        const auto sent = channel.Sent();
        ASSERT_EQ(sent.size(), 1 + c.expectedSizes.size());
        EXPECT_EQ(sent[0].input.size(), 8192u);
        for (std::size_t i = 0; i < c.expectedSizes.size(); ++i) {
            EXPECT_EQ(sent[1 + i].code, kIoctlQueryOidValue);
            EXPECT_EQ(LoadLe32(sent[1 + i].input.data()), kOidBssidList);
            EXPECT_EQ(sent[1 + i].input.size(), c.expectedSizes[i]);
            EXPECT_EQ(sent[1 + i].outputSize, c.expectedSizes[i]);
        }
        EXPECT_EQ(channel.device->LastErrorText(), c.expectedError != 0 ? SystemMessageText(c.expectedError) : "");
    }
}

TEST(ScanNetworksTest, TheNextScanAsksWithTheSizeTheListNeededAndTriggersAsEver)
{
    ScriptedChannel channel;
    channel.driver->Queue({});
    // The first scan learns from ENOBUFS that the list needs ListBytes(90) bytes.
    channel.driver->Queue({ENOBUFS, {}, ListBytes(90)});
    channel.driver->Queue({0, ListReply(Crowd(90)), {}});
    ASSERT_EQ(channel.device->ScanNetworks().size(), 90u);

    channel.driver->Queue({});
    channel.driver->Queue({0, ListReply(Crowd(2)), {}});
    EXPECT_EQ(channel.device->ScanNetworks().size(), 2u);
    const auto sent = channel.Sent();
    // The first scan sent a trigger and two list queries; the second sent a trigger and one list
    // query.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].code, kIoctlSetOidValue);
    EXPECT_EQ(sent[3].input.size(), 8192u);
    // Every byte after the 4-byte Oid must be zero.
    EXPECT_EQ(std::vector<std::uint8_t>(sent[3].input.begin() + 4, sent[3].input.end()),
              std::vector<std::uint8_t>(8188))
        << "the trigger carries no value";
    // The second scan's list query starts at the size learned before, though its reply holds only
    // two networks.
    EXPECT_EQ(sent[4].input.size(), ListBytes(90));
}

TEST(ScanNetworksTest, CarriesConfigurationAndRatesOfEveryEntry)
{
    ScriptedChannel channel;
    channel.driver->Queue({});
    channel.driver->Queue({0, ListReply({{}}), {}});
    const auto entries = channel.device->ScanNetworks();
    ASSERT_EQ(entries.size(), 1u);
    // The order here is ATIMWindow 7, BeaconPeriod 100, DSConfig, then the hop fields 1, 2, 3, as
    // EntryBytes writes them.
    EXPECT_EQ(entries[0].configuration, (WifiConfiguration{7, 100, 2412000, 1, 2, 3}));
    EXPECT_EQ(entries[0].supportedRates, (std::array<std::int32_t, 8>{130, 132, 139, 150, 12, 18, 24, 36}));
}

TEST(FormatMacTextTest, TwoUpperCaseDigitsPerByteJoinedByColons)
{
    const std::uint8_t address[] = {0x05, 0x50, 0x00, 0xFF, 0x0A, 0xA0};
    EXPECT_EQ(FormatMacText(address, 6), "05:50:00:FF:0A:A0");
    // Fewer bytes give fewer pairs, and 0 gives an empty text.
    EXPECT_EQ(FormatMacText(address, 1), "05");
    EXPECT_EQ(FormatMacText(address, 0), "");
}

}  // namespace
}  // namespace trawlet::test
