/*
 * Tests the BSSID list encoding: each case builds an nl80211 BSS attribute nest the way the kernel
 * sends it, parses it with ParseNl80211Bss, and encodes it as a fixed 104-byte record or as an
 * extended, variable-size one. The byte layout is then checked at fixed offsets.
 * BssAttributes::Bytes feeds Parsed, and Parsed feeds Entry and ExEntry. Whole lists go through
 * EncodeBssidList and are read back by NdisuioDevice::ScanNetworks from a scripted device control,
 * which queues one reply each for bind wait, trigger and the list query.
 */
#include "platform/BssidListEncoding.h"
#include "platform/NdisuioProtocol.h"
#include "support/ScriptedDeviceControl.h"
#include "wifi/NdisuioDevice.h"

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/msg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trawlet {
namespace {

using namespace ndisuio;

// The attributes of one NL80211_ATTR_BSS, built the way the kernel sends them.
struct BssAttributes {
    // The defaults describe an infrastructure network with privacy and SSID "home"; each case
    // changes only what it tests. Every optional that is left empty leaves its attribute out of
    // the nest.
    std::array<std::uint8_t, 6> bssid{0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10};
    // Megahertz; the records carry it in kHz, so 2412 becomes 2412000 at offset 72.
    std::optional<std::uint32_t> frequencyMhz = 2412;
    std::optional<std::uint32_t> frequencyOffsetKhz;
    std::optional<std::uint16_t> beaconInterval = 100;
    std::optional<std::uint16_t> capability = 0x0011;  // ESS, privacy
    // Hundredths of a dBm; the record keeps whole dBm, rounded toward zero, so -5550 becomes -55.
    std::optional<std::int32_t> signalMbm = -5550;
    std::optional<std::uint8_t> signalQuality;  // 0 to 100, from drivers without dBm
    // SSID "home", then the supported rates 1, 2, 5.5 and 11 Mb/s (basic).
    static constexpr std::uint8_t kElements[] = {0, 4, 'h', 'o', 'm', 'e', 1, 4, 0x82, 0x84, 0x8B, 0x96};
    // Always put, even when empty, so "no elements" is a zero-length attribute rather than a
    // missing one.
    std::vector<std::uint8_t> elements{std::begin(kElements), std::end(kElements)};
    // True puts the elements under NL80211_BSS_BEACON_IES instead of
    // NL80211_BSS_INFORMATION_ELEMENTS, and decides which timestamp the extended record uses.
    bool beaconElementsOnly = false;
    // Only NL80211_BSS_STATUS_ASSOCIATED makes the parsed BSS count as associated.
    std::optional<std::uint32_t> status;
    // The timestamp for the information elements; the extended record takes it unless only beacon
    // elements are given and beaconTsf is set.
    std::optional<std::uint64_t> tsf;
    std::optional<std::uint64_t> beaconTsf;
    // False leaves out the BSSID, which makes the parse fail.
    bool withBssid = true;

    // Returns the payload of the nest only, the inner attributes without the NL80211_ATTR_BSS
    // header, which is the input ParseNl80211Bss takes.
    std::vector<std::uint8_t> Bytes() const
    {
        // The 4096 bytes of headroom above the elements let the 65,000-byte element case fit in
        // one message; nlmsg_free releases it on every path.
        std::unique_ptr<nl_msg, void (*)(nl_msg*)> message(nlmsg_alloc_size(elements.size() + 4096), nlmsg_free);
        nlattr* nest = nla_nest_start(message.get(), NL80211_ATTR_BSS);
        if (withBssid)
            nla_put(message.get(), NL80211_BSS_BSSID, 6, bssid.data());
        if (frequencyMhz)
            nla_put_u32(message.get(), NL80211_BSS_FREQUENCY, *frequencyMhz);
        if (frequencyOffsetKhz)
            nla_put_u32(message.get(), NL80211_BSS_FREQUENCY_OFFSET, *frequencyOffsetKhz);
        if (beaconInterval)
            nla_put_u16(message.get(), NL80211_BSS_BEACON_INTERVAL, *beaconInterval);
        if (capability)
            nla_put_u16(message.get(), NL80211_BSS_CAPABILITY, *capability);
        if (signalMbm)
            nla_put_s32(message.get(), NL80211_BSS_SIGNAL_MBM, *signalMbm);
        if (signalQuality)
            nla_put_u8(message.get(), NL80211_BSS_SIGNAL_UNSPEC, *signalQuality);
        nla_put(message.get(), beaconElementsOnly ? NL80211_BSS_BEACON_IES : NL80211_BSS_INFORMATION_ELEMENTS,
                static_cast<int>(elements.size()), elements.data());
        if (status)
            nla_put_u32(message.get(), NL80211_BSS_STATUS, *status);
        if (tsf)
            nla_put_u64(message.get(), NL80211_BSS_TSF, *tsf);
        if (beaconTsf)
            nla_put_u64(message.get(), NL80211_BSS_BEACON_TSF, *beaconTsf);
        // nla_nest_end sets the nest's length, so nla_len below covers every attribute put since
        // nla_nest_start.
        nla_nest_end(message.get(), nest);
        const auto* first = static_cast<const std::uint8_t*>(nla_data(nest));
        return {first, first + nla_len(nest)};
    }
};

// EXPECT rather than ASSERT, so the helper can still return. A failed parse yields a default
// Nl80211Bss, and the caller's own comparisons then fail as well.
Nl80211Bss Parsed(const BssAttributes& attributes)
{
    const auto bytes = attributes.Bytes();
    auto bss = ParseNl80211Bss(bytes.data(), bytes.size());
    EXPECT_TRUE(bss.has_value());
    return bss.value_or(Nl80211Bss{});
}

// The record is zero-initialised, so a field the encoder leaves alone compares as zero.
std::array<std::uint8_t, kBssidEntrySize> Entry(const BssAttributes& attributes)
{
    std::array<std::uint8_t, kBssidEntrySize> entry{};
    EncodeWlanBssid(Parsed(attributes), entry.data());
    return entry;
}

// An extended entry, as many bytes as it says it takes.
std::vector<std::uint8_t> ExEntry(const BssAttributes& attributes)
{
    const Nl80211Bss bss = Parsed(attributes);
    // Prefilled with 0xEE so that a byte the encoder does not write, padding included, stands out;
    // WlanBssidExSize gives the full size with padding.
    std::vector<std::uint8_t> entry(WlanBssidExSize(bss), 0xEE);
    EncodeWlanBssidEx(bss, entry.data());
    return entry;
}

TEST(BssidListEncodingTest, AnInfrastructureNetworkFillsTheWholeRecord)
{
    // The record offsets: Length at 0, MAC at 4, SSID length and bytes at 12 and 16, privacy at
    // 48, RSSI at 52, network type at 56, configuration from 60 to 92, mode at 92, rates from 96.
    // Anything not put stays zero, such as the ATIM window at 68.
    const auto entry = Entry({});
    std::array<std::uint8_t, kBssidEntrySize> expected{};
    auto put = [&](std::size_t at, std::uint32_t value) { StoreLe32(expected.data() + at, value); };
    put(0, 104);
    std::copy_n("\x00\x0F\x66\x0A\xB3\x10", 6, expected.begin() + 4);
    put(12, 4);
    std::copy_n("home", 4, expected.begin() + 16);
    put(48, 1);                                // privacy
    put(52, static_cast<std::uint32_t>(-55));  // -5550 mBm
    put(56, kNetworkTypeDs);                   // no rate above 11 Mb/s
    // The configuration block's own length, followed by beacon period, ATIM window and DS
    // frequency in kHz.
    put(60, 32);
    put(64, 100);
    put(72, 2412000);
    // The 16 is the length word inside the configuration block; the bytes after it stay zero.
    put(76, 16);
    put(92, kModeInfrastructure);
    std::copy_n("\x82\x84\x8B\x96", 4, expected.begin() + 96);
    EXPECT_EQ(entry, expected);
}

// The same fields in the extended layout, then IELength and the IEs: the
// frame's fixed fields as nl80211 gave them, the elements byte for byte.
TEST(BssidListEncodingTest, TheExtendedRecordAddsTheFixedFieldsAndElements)
{
    BssAttributes attributes;
    attributes.tsf = 0x0102030405060708;
    const auto entry = ExEntry(attributes);
    // Same 116-byte head as the classic record, then 12 fixed-field bytes, then the 12 element
    // bytes: 140 in all, so no padding is needed.
    ASSERT_EQ(entry.size(), 140u) << "116 + 12 + 12, a multiple of 4 already";

    const auto classic = Entry({});
    std::vector<std::uint8_t> expected(classic.begin(), classic.end());
    expected.resize(140);
    // Only Length changes in the shared head, from 104 to 140; the 8 rate bytes from 104 to 112
    // stay zero because the default elements hold just 4 rates.
    StoreLe32(expected.data(), 140);
    // IELength counts the 12 fixed bytes plus the 12 element bytes.
    StoreLe32(expected.data() + 112, 24);
    // Timestamp, beacon interval and capability, each little-endian: 0x0102030405060708, then 100,
    // then 0x0011.
    const std::uint8_t fixed[] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 100, 0, 0x11, 0x00};
    std::copy(std::begin(fixed), std::end(fixed), expected.begin() + 116);
    std::copy(std::begin(BssAttributes::kElements), std::end(BssAttributes::kElements), expected.begin() + 128);
    EXPECT_EQ(entry, expected);
}

// Length counts the padding to the next multiple of 4, IELength does not;
// what nl80211 leaves out is zero.
TEST(BssidListEncodingTest, TheExtendedRecordsSizesAndFixedFields)
{
    struct Case {
        const char* name;
        BssAttributes attributes;
        std::uint32_t length;
        std::uint32_t ieLength;
        std::vector<std::uint8_t> fixed;  // the 12 bytes at 116
    };
    auto with = [](auto change) {
        BssAttributes attributes;
        change(attributes);
        return attributes;
    };
    // No timestamp is given in the default attributes, so the first 8 bytes are zero; then
    // interval 100 and capability 0x0011.
    const std::vector<std::uint8_t> plain = {0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0x11, 0};
    // Length is 116 + 12 + elements, rounded up to 4: 1 byte gives 129, rounded to 132; 13 bytes
    // give 141, rounded to 144; 65,000 bytes give 65,128, already aligned. IELength is 12 +
    // elements, unrounded. With only beacon elements, beaconTsf is used when set and tsf
    // otherwise.
    const Case cases[] = {
        {"no elements", with([](auto& a) { a.elements.clear(); }), 128, 12, plain},
        {"one byte of elements is padded by three", with([](auto& a) { a.elements = {0xDD}; }), 132, 13, plain},
        {"thirteen bytes", with([](auto& a) { a.elements.push_back(0xDD); }), 144, 25, plain},
        {"the largest element run nl80211 carries", with([](auto& a) { a.elements.assign(65'000, 0xDD); }), 65'128,
         65'012, plain},
        {"no beacon interval, no capability", with([](auto& a) { a.beaconInterval.reset(), a.capability.reset(); }),
         140, 24, std::vector<std::uint8_t>(12)},
        {"the elements' own timestamp",
         with([](auto& a) { a.tsf = 0xA1, a.beaconTsf = 0xB2; }),
         140,
         24,
         {0xA1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0x11, 0}},
        {"beacon elements go with the beacon's timestamp",
         with([](auto& a) { a.beaconElementsOnly = true, a.tsf = 0xA1, a.beaconTsf = 0xB2; }),
         140,
         24,
         {0xB2, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0x11, 0}},
        {"else with the one timestamp given",
         with([](auto& a) { a.beaconElementsOnly = true, a.tsf = 0xA1; }),
         140,
         24,
         {0xA1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0x11, 0}},
        {"IBSS capability, long beacon interval",
         with([](auto& a) { a.capability = 0x0002, a.beaconInterval = 0x0400; }),
         140,
         24,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x02, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = ExEntry(c.attributes);
        ASSERT_EQ(entry.size(), c.length);
        // The Length field must equal the bytes the encoder says it takes.
        EXPECT_EQ(LoadLe32(entry.data()), c.length);
        EXPECT_EQ(LoadLe32(entry.data() + 112), c.ieLength);
        EXPECT_EQ(std::vector<std::uint8_t>(entry.begin() + 116, entry.begin() + 128), c.fixed);
        // The elements start right after the fixed fields, at 116 + 12.
        EXPECT_TRUE(std::equal(c.attributes.elements.begin(), c.attributes.elements.end(), entry.begin() + 128));
        // Every byte between the end of the IEs and Length must have been overwritten with zero.
        // For 13 element bytes that is 144 - 116 - 25 = 3 bytes.
        EXPECT_EQ(std::count(entry.begin() + 116 + c.ieLength, entry.end(), 0), c.length - 116 - c.ieLength)
            << "zero padding";
    }
}

TEST(BssidListEncodingTest, FieldsFollowTheAttributes)
{
    struct Case {
        const char* name;
        BssAttributes attributes;
        std::size_t offset;
        std::uint32_t expected;
    };
    auto with = [](auto change) {
        BssAttributes attributes;
        change(attributes);
        return attributes;
    };
    // Mode comes from capability bit 0x0001 (ESS) or 0x0002 (IBSS), and privacy from bit 0x0010.
    // Quality without dBm maps to quality / 2 - 100, halved in integers and capped at 100: 61
    // gives -70, 255 gives -50. Frequency adds the offset: 5935 MHz and 500 kHz give 5935500.
    const Case cases[] = {
        {"IBSS capability", with([](auto& a) { a.capability = 0x0002; }), 92, kModeIbss},
        {"neither ESS nor IBSS", with([](auto& a) { a.capability = 0x0000; }), 92, kModeAutoUnknown},
        {"no privacy bit", with([](auto& a) { a.capability = 0x0001; }), 48, 0},
        {"no capability at all", with([](auto& a) { a.capability.reset(); }), 48, 0},
        {"5 GHz is OFDM 5", with([](auto& a) { a.frequencyMhz = 5180; }), 56, kNetworkTypeOfdm5},
        {"an extended OFDM rate on 2.4 GHz", with([](auto& a) {
             // Appends an extended supported rates element (ID 50) holding one rate, 0x6C, which
             // is what moves 2.4 GHz from DS to OFDM 24.
             for (std::uint8_t b : {50, 1, 0x6C})
                 a.elements.push_back(b);
         }),
         56, kNetworkTypeOfdm24},
        {"frequency offset", with([](auto& a) { a.frequencyMhz = 5935, a.frequencyOffsetKhz = 500; }), 72, 5935500},
        {"no signal", with([](auto& a) { a.signalMbm.reset(); }), 52, 0},
        {"signal rounds toward zero", with([](auto& a) { a.signalMbm = -4599; }), 52, static_cast<std::uint32_t>(-45)},
        {"quality 60 only", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 60; }), 52,
         static_cast<std::uint32_t>(-70)},
        {"quality 61 halves downward", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 61; }), 52,
         static_cast<std::uint32_t>(-70)},
        {"quality 0 is still heard", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 0; }), 52,
         static_cast<std::uint32_t>(-100)},
        {"quality 100", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 100; }), 52,
         static_cast<std::uint32_t>(-50)},
        {"quality above 100 counts as 100", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 255; }), 52,
         static_cast<std::uint32_t>(-50)},
        {"dBm wins over quality", with([](auto& a) { a.signalQuality = 10; }), 52, static_cast<std::uint32_t>(-55)},
        {"IBSS ATIM window", with([](auto& a) {
             // An IBSS parameter set element (ID 6) whose two little-endian bytes become the ATIM
             // window at 68.
             for (std::uint8_t b : {6, 2, 0x34, 0x12})
                 a.elements.push_back(b);
         }),
         68, 0x1234},
        {"beacon elements when there are no others", with([](auto& a) { a.beaconElementsOnly = true; }), 12, 4},
        {"beacon interval", with([](auto& a) { a.beaconInterval = 1024; }), 64, 1024},
        {"hidden network", with([](auto& a) {
             // A zero-length SSID element gives SSID length 0.
             a.elements = {0, 0};
         }),
         12, 0},
        {"an SSID element longer than 32", with([](auto& a) {
             // A 33-byte SSID element is cut to the 32 bytes the record holds.
             a.elements = {0, 33};
             a.elements.resize(35, 'x');
         }),
         12, 32},
        {"a truncated SSID element is ignored", with([](auto& a) { a.elements = {1, 1, 0x82, 0, 9, 'x'}; }), 12, 0},
    };
    // The shared head has the same offsets in both layouts, so every case checks both records.
    for (const auto& c : cases) {
        const auto entry = Entry(c.attributes);
        EXPECT_EQ(LoadLe32(entry.data() + c.offset), c.expected) << c.name;
        const auto extended = ExEntry(c.attributes);
        EXPECT_EQ(LoadLe32(extended.data() + c.offset), c.expected) << c.name << ", extended";
    }
}

TEST(BssidListEncodingTest, RatesComeFromBothRateElementsAndStopAtEightOrSixteen)
{
    BssAttributes attributes;
    // Eight rates in the supported rates element (ID 1) and four in the extended element (ID 50),
    // in that order.
    attributes.elements = {1, 8, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 50, 4, 0x30, 0x48, 0x60, 0x6C};
    auto entry = Entry(attributes);
    // The classic record holds 8 rates, which fill bytes 96 to 104, so only the first element's
    // rates fit.
    EXPECT_EQ(std::vector<std::uint8_t>(entry.begin() + 96, entry.end()),
              (std::vector<std::uint8_t>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}));
    auto extended = ExEntry(attributes);
    // The extended record holds 16 rate bytes, from 96 to 112; with 12 rates the last 4 stay zero.
    EXPECT_EQ(std::vector<std::uint8_t>(extended.begin() + 96, extended.begin() + 112),
              (std::vector<std::uint8_t>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C, 0, 0,
                                         0, 0}));
    // Keeps the 10-byte ID 1 element and adds a 10-rate ID 50 element. That makes 18 rates, of
    // which 16 are kept, so 8 of the 0x02 rates fit.
    attributes.elements.resize(10);
    attributes.elements.insert(attributes.elements.end(), {50, 10});
    attributes.elements.insert(attributes.elements.end(), 10, 0x02);
    extended = ExEntry(attributes);
    EXPECT_EQ(std::count(extended.begin() + 96, extended.begin() + 112, 0x02), 8) << "16 rates at most";
    // IELength still counts every element byte: 12 fixed + 10 + 2 + 10.
    EXPECT_EQ(LoadLe32(extended.data() + 112), 12u + 22);

    // Rates are copied as given, basic bit or not, in element order; the unused rate bytes stay
    // zero.
    attributes.elements = {1, 2, 0x02, 0x04, 50, 2, 0x0C, 0x6C};
    entry = Entry(attributes);
    EXPECT_EQ(std::vector<std::uint8_t>(entry.begin() + 96, entry.end()),
              (std::vector<std::uint8_t>{0x02, 0x04, 0x0C, 0x6C, 0, 0, 0, 0}));
}

TEST(BssidListEncodingTest, ParsingRefusesWhatIsNoBss)
{
    BssAttributes noBssid;
    noBssid.withBssid = false;
    const auto bytes = noBssid.Bytes();
    EXPECT_FALSE(ParseNl80211Bss(bytes.data(), bytes.size()).has_value());

    // A frequency attribute two bytes short.
    const std::uint8_t shortFrequency[] = {6, 0, NL80211_BSS_FREQUENCY, 0, 0x6C, 0x09, 0, 0};
    EXPECT_FALSE(ParseNl80211Bss(shortFrequency, sizeof shortFrequency).has_value());
    // A null, empty input is refused rather than read.
    EXPECT_FALSE(ParseNl80211Bss(nullptr, 0).has_value());

    BssAttributes associated;
    associated.status = NL80211_BSS_STATUS_ASSOCIATED;
    // Only NL80211_BSS_STATUS_ASSOCIATED sets associated; AUTHENTICATED and a missing status do
    // not.
    EXPECT_TRUE(Parsed(associated).associated);
    associated.status = NL80211_BSS_STATUS_AUTHENTICATED;
    EXPECT_FALSE(Parsed(associated).associated);
    EXPECT_FALSE(Parsed({}).associated);
}

TEST(BssidListEncodingTest, TheListReadsBackThroughTheChannel)
{
    BssAttributes adHoc;
    adHoc.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    adHoc.capability = 0x0002;
    adHoc.elements = {0, 3, 'a', 'd', 'h'};
    const std::vector<Nl80211Bss> list = {Parsed({}), Parsed(adHoc)};

    std::vector<std::uint8_t> reply(8192);
    // The scripted reply starts with the OID, as the list query's answer does, and the encoded
    // list follows it.
    StoreLe32(reply.data(), kOidBssidList);
    std::uint32_t written = 0;
    // The list starts with a 4-byte item count. The second entry is 116 + 12 + 5 = 133 bytes,
    // padded to 136.
    ASSERT_EQ(EncodeBssidList(list, reply.data() + 4, reply.size() - 4, written), 0);
    EXPECT_EQ(written, 4u + 140 + 136) << "116 + 12 + 12; 116 + 12 + 5, padded";
    EXPECT_EQ(written, BssidListSize(list));
    // The reply is trimmed to the written bytes, so the reader sees no spare zeros after the list.
    reply.resize(4 + written);

    auto driver = std::make_unique<ScriptedDeviceControl>();
    driver->Queue({});  // bind wait
    driver->Queue({});  // trigger
    // The third queued reply answers the list query with status 0 and the encoded list.
    driver->Queue({0, reply, {}});
    NdisuioDevice device(std::move(driver));
    const auto entries = device.ScanNetworks();
    ASSERT_EQ(entries.size(), 2u);
    // The MAC comes back as uppercase hex pairs joined by colons.
    EXPECT_EQ(entries[0].macText, "00:0F:66:0A:B3:10");
    EXPECT_EQ(entries[0].ssid, "home");
    EXPECT_EQ(entries[0].rssi, -55);
    EXPECT_EQ(entries[0].privacy, 1u);
    EXPECT_EQ(entries[0].modeText, "802.11 Infrastructure");
    EXPECT_EQ(entries[0].networkTypeText, "802.11 DS");
    // dsConfig keeps the record's kHz value.
    EXPECT_EQ(entries[0].configuration.dsConfig, 2412000u);
    EXPECT_EQ(entries[1].macText, "02:11:22:33:44:55");
    EXPECT_EQ(entries[1].ssid, "adh");
    EXPECT_EQ(entries[1].modeText, "802.11 IBSS");
    EXPECT_EQ(entries[1].privacy, 0u);
}

// What the channel reads of a list (NumberOfItems, then the entries) as the
// list query's reply.
std::vector<WifiScanEntry> ReadBack(const std::vector<std::uint8_t>& list)
{
    // Builds the same three-reply exchange as the test above, for a list given as bytes.
    std::vector<std::uint8_t> reply(4);
    StoreLe32(reply.data(), kOidBssidList);
    reply.insert(reply.end(), list.begin(), list.end());
    auto driver = std::make_unique<ScriptedDeviceControl>();
    driver->Queue({});  // bind wait
    driver->Queue({});  // trigger
    driver->Queue({0, reply, {}});
    NdisuioDevice device(std::move(driver));
    return device.ScanNetworks();
}

// Joins the fields the two layouts share into one string, so each case is a single comparison.
std::string Summary(const WifiScanEntry& e)
{
    return e.macText + "|" + e.ssid + "|" + std::to_string(e.rssi) + "|" + std::to_string(e.privacy) + "|" +
           e.modeText + "|" + e.networkTypeText + "|" + std::to_string(e.configuration.dsConfig);
}

// The emulation's entries read back: a classic list and an extended one of
// the same networks give the same entries, the extended one with its IEs.
TEST(BssidListEncodingTest, BothLayoutsReadBackThroughTheChannel)
{
    struct Case {
        const char* name;
        BssAttributes attributes;
        std::string summary;  // MAC|SSID|RSSI|privacy|mode|type|frequency in kHz
    };
    auto with = [](auto change) {
        BssAttributes attributes;
        change(attributes);
        return attributes;
    };
    // SSID "wpa3", RSN offering SAE, an odd length in all.
    const std::vector<std::uint8_t> wpa3 = {0,    4,    'w',  'p', 'a',  '3',  48,   20,   1, 0, 0x00,
                                            0x0F, 0xAC, 4,    1,   0,    0x00, 0x0F, 0xAC, 4, 1, 0,
                                            0x00, 0x0F, 0xAC, 8,   0xC0, 0,    3,    1,    6};
    // In "no elements at all" the SSID is empty and RSSI is 0, because there is no dBm and no
    // quality. The WPA3 case gets an empty network type text on 5 GHz. An odd element length
    // forces padding in the extended list.
    const Case cases[] = {
        {"infrastructure", with([](auto&) {}), "00:0F:66:0A:B3:10|home|-55|1|802.11 Infrastructure|802.11 DS|2412000"},
        {"ad hoc", with([](auto& a) {
             a.bssid[0] = 0x02, a.capability = 0x0002, a.elements = {0, 3, 'a', 'd', 'h'};
         }),
         "02:0F:66:0A:B3:10|adh|-55|0|802.11 IBSS|802.11 DS|2412000"},
        {"WPA3 on 5 GHz",
         with([&](auto& a) { a.bssid[5] = 0x11, a.frequencyMhz = 5180, a.elements = wpa3, a.tsf = 77; }),
         "00:0F:66:0A:B3:11|wpa3|-55|1|802.11 Infrastructure||5180000"},  // OFDM has no text
        {"hidden", with([](auto& a) {
             a.bssid[5] = 0x12, a.elements = {0, 0};
         }),
         "00:0F:66:0A:B3:12||-55|1|802.11 Infrastructure|802.11 DS|2412000"},
        {"no elements at all", with([](auto& a) { a.bssid[5] = 0x13, a.elements.clear(), a.signalMbm.reset(); }),
         "00:0F:66:0A:B3:13||0|1|802.11 Infrastructure|802.11 DS|2412000"},
        {"beacon elements only",
         with([](auto& a) { a.bssid[5] = 0x14, a.beaconElementsOnly = true, a.beaconTsf = 0xFFFFFFFFFFFFFFFF; }),
         "00:0F:66:0A:B3:14|home|-55|1|802.11 Infrastructure|802.11 DS|2412000"},
    };
    std::vector<Nl80211Bss> list;
    for (const auto& c : cases)
        list.push_back(Parsed(c.attributes));
    // The classic list is built by hand, as a count word followed by fixed 104-byte records,
    // because EncodeBssidList writes the extended layout.
    std::vector<std::uint8_t> classic(4 + list.size() * kBssidEntrySize);
    StoreLe32(classic.data(), static_cast<std::uint32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        EncodeWlanBssid(list[i], classic.data() + 4 + i * kBssidEntrySize);
    std::vector<std::uint8_t> extended(BssidListSize(list));
    std::uint32_t written = 0;
    ASSERT_EQ(EncodeBssidList(list, extended.data(), extended.size(), written), 0);

    const auto fromClassic = ReadBack(classic);
    const auto fromExtended = ReadBack(extended);
    ASSERT_EQ(fromExtended.size(), std::size(cases));
    ASSERT_EQ(fromClassic.size(), std::size(cases));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Summary(fromClassic[i]), cases[i].summary);
        // Classic records carry no elements, so their entries have no IEs.
        EXPECT_TRUE(fromClassic[i].ies.empty());

        // The expected IEs are the 12 fixed bytes (parsed timestamp, interval and capability, each
        // little-endian) followed by the parsed elements.
        std::vector<std::uint8_t> ies(12);
        StoreLe64(ies.data(), list[i].tsf);
        ies[8] = static_cast<std::uint8_t>(list[i].beaconInterval);
        ies[9] = static_cast<std::uint8_t>(list[i].beaconInterval >> 8);
        ies[10] = static_cast<std::uint8_t>(list[i].capability);
        ies[11] = static_cast<std::uint8_t>(list[i].capability >> 8);
        ies.insert(ies.end(), list[i].informationElements.begin(), list[i].informationElements.end());
        EXPECT_EQ(fromExtended[i].ies, ies);
        // Apart from the IEs, both layouts must give the same entry.
        WifiScanEntry withoutIes = fromExtended[i];
        withoutIes.ies.clear();
        EXPECT_EQ(withoutIes, fromClassic[i]) << "the same fields in both layouts";
    }
    // Case 2 is the WPA3 one: tsf 77 is the timestamp's low byte.
    EXPECT_EQ(fromExtended[2].ies[0], 77) << "the timestamp";
    // Case 5 has only beacon elements, so the all-ones beacon timestamp is used; byte 7 is its top
    // byte.
    EXPECT_EQ(fromExtended[5].ies[7], 0xFF);
}

TEST(BssidListEncodingTest, AListThatDoesNotFitFailsWithoutWriting)
{
    BssAttributes odd;
    odd.elements.push_back(0xDD);
    const std::vector<Nl80211Bss> list = {Parsed({}), Parsed(odd), Parsed({})};
    // The odd case has 13 element bytes: 141, padded to 144.
    ASSERT_EQ(BssidListSize(list), 4u + 140 + 144 + 140);
    std::vector<std::uint8_t> out(BssidListSize(list) - 1, 0xEE);
    // Preset to 99 to show that a failed encode resets it to 0.
    std::uint32_t written = 99;
    EXPECT_EQ(EncodeBssidList(list, out.data(), out.size(), written), ENOBUFS);
    EXPECT_EQ(written, 0u);
    // Still all 0xEE: the size is checked before any byte is written.
    EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0xEE));

    out.push_back(0xEE);
    EXPECT_EQ(EncodeBssidList(list, out.data(), out.size(), written), 0);
    EXPECT_EQ(written, out.size());
    // The second entry starts right after the first entry's 140 bytes, where the first one's
    // Length points.
    EXPECT_EQ(LoadLe32(out.data() + 4 + 140), 144u) << "the second entry where the first one's Length says";
    EXPECT_EQ(LoadLe32(out.data() + 4 + 140 + 144), 140u);

    std::uint8_t empty[4] = {9, 9, 9, 9};
    // An empty list writes only its zero count: 4 bytes.
    EXPECT_EQ(EncodeBssidList({}, empty, sizeof empty, written), 0);
    EXPECT_EQ(LoadLe32(empty), 0u);
    EXPECT_EQ(written, 4u);
}

}  // namespace
}  // namespace trawlet
