#include "platform/BssidListEncoding.h"
#include "platform/NdisuioProtocol.h"
#include "support/ScriptedDeviceControl.h"
#include "wifi/NdisuioDevice.h"

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/msg.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace trawlet {
namespace {

using namespace ndisuio;

// The attributes of one NL80211_ATTR_BSS, built the way the kernel sends them.
struct BssAttributes {
    std::array<std::uint8_t, 6> bssid{0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10};
    std::optional<std::uint32_t> frequencyMhz = 2412;
    std::optional<std::uint32_t> frequencyOffsetKhz;
    std::optional<std::uint16_t> beaconInterval = 100;
    std::optional<std::uint16_t> capability = 0x0011;  // ESS, privacy
    std::optional<std::int32_t> signalMbm = -5550;
    std::optional<std::uint8_t> signalQuality;  // 0 to 100, from drivers without dBm
    // SSID "home", then the supported rates 1, 2, 5.5 and 11 Mb/s (basic).
    static constexpr std::uint8_t kElements[] = {0, 4, 'h', 'o', 'm', 'e', 1, 4, 0x82, 0x84, 0x8B, 0x96};
    std::vector<std::uint8_t> elements{std::begin(kElements), std::end(kElements)};
    bool beaconElementsOnly = false;
    std::optional<std::uint32_t> status;
    bool withBssid = true;

    std::vector<std::uint8_t> Bytes() const
    {
        std::unique_ptr<nl_msg, void (*)(nl_msg*)> message(nlmsg_alloc(), nlmsg_free);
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
        nla_nest_end(message.get(), nest);
        const auto* first = static_cast<const std::uint8_t*>(nla_data(nest));
        return {first, first + nla_len(nest)};
    }
};

Nl80211Bss Parsed(const BssAttributes& attributes)
{
    const auto bytes = attributes.Bytes();
    auto bss = ParseNl80211Bss(bytes.data(), bytes.size());
    EXPECT_TRUE(bss.has_value());
    return bss.value_or(Nl80211Bss{});
}

std::array<std::uint8_t, kBssidEntrySize> Entry(const BssAttributes& attributes)
{
    std::array<std::uint8_t, kBssidEntrySize> entry{};
    EncodeWlanBssid(Parsed(attributes), entry.data());
    return entry;
}

TEST(BssidListEncodingTest, AnInfrastructureNetworkFillsTheWholeRecord)
{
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
    put(60, 32);
    put(64, 100);
    put(72, 2412000);
    put(76, 16);
    put(92, kModeInfrastructure);
    std::copy_n("\x82\x84\x8B\x96", 4, expected.begin() + 96);
    EXPECT_EQ(entry, expected);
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
    const Case cases[] = {
        {"IBSS capability", with([](auto& a) { a.capability = 0x0002; }), 92, kModeIbss},
        {"neither ESS nor IBSS", with([](auto& a) { a.capability = 0x0000; }), 92, kModeAutoUnknown},
        {"no privacy bit", with([](auto& a) { a.capability = 0x0001; }), 48, 0},
        {"no capability at all", with([](auto& a) { a.capability.reset(); }), 48, 0},
        {"5 GHz is OFDM 5", with([](auto& a) { a.frequencyMhz = 5180; }), 56, kNetworkTypeOfdm5},
        {"an extended OFDM rate on 2.4 GHz", with([](auto& a) { for (std::uint8_t b : {50, 1, 0x6C}) a.elements.push_back(b); }),
         56, kNetworkTypeOfdm24},
        {"frequency offset", with([](auto& a) { a.frequencyMhz = 5935, a.frequencyOffsetKhz = 500; }), 72, 5935500},
        {"no signal", with([](auto& a) { a.signalMbm.reset(); }), 52, 0},
        {"signal rounds toward zero", with([](auto& a) { a.signalMbm = -4599; }), 52, static_cast<std::uint32_t>(-45)},
        {"quality 60 only", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 60; }), 52, static_cast<std::uint32_t>(-70)},
        {"quality 61 halves downward", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 61; }), 52, static_cast<std::uint32_t>(-70)},
        {"quality 0 is still heard", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 0; }), 52, static_cast<std::uint32_t>(-100)},
        {"quality 100", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 100; }), 52, static_cast<std::uint32_t>(-50)},
        {"quality above 100 counts as 100", with([](auto& a) { a.signalMbm.reset(), a.signalQuality = 255; }), 52, static_cast<std::uint32_t>(-50)},
        {"dBm wins over quality", with([](auto& a) { a.signalQuality = 10; }), 52, static_cast<std::uint32_t>(-55)},
        {"IBSS ATIM window", with([](auto& a) { for (std::uint8_t b : {6, 2, 0x34, 0x12}) a.elements.push_back(b); }), 68, 0x1234},
        {"beacon elements when there are no others", with([](auto& a) { a.beaconElementsOnly = true; }), 12, 4},
        {"beacon interval", with([](auto& a) { a.beaconInterval = 1024; }), 64, 1024},
        {"hidden network", with([](auto& a) { a.elements = {0, 0}; }), 12, 0},
        {"an SSID element longer than 32", with([](auto& a) { a.elements = {0, 33}; a.elements.resize(35, 'x'); }), 12, 32},
        {"a truncated SSID element is ignored", with([](auto& a) { a.elements = {1, 1, 0x82, 0, 9, 'x'}; }), 12, 0},
    };
    for (const auto& c : cases) {
        const auto entry = Entry(c.attributes);
        EXPECT_EQ(LoadLe32(entry.data() + c.offset), c.expected) << c.name;
    }
}

TEST(BssidListEncodingTest, RatesComeFromBothRateElementsAndStopAtEight)
{
    BssAttributes attributes;
    attributes.elements = {1, 8, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 50, 4, 0x30, 0x48, 0x60, 0x6C};
    auto entry = Entry(attributes);
    EXPECT_EQ(std::vector<std::uint8_t>(entry.begin() + 96, entry.end()),
              (std::vector<std::uint8_t>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}));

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
    EXPECT_FALSE(ParseNl80211Bss(nullptr, 0).has_value());

    BssAttributes associated;
    associated.status = NL80211_BSS_STATUS_ASSOCIATED;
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
    StoreLe32(reply.data(), kOidBssidList);
    std::uint32_t written = 0;
    ASSERT_EQ(EncodeBssidList(list, reply.data() + 4, reply.size() - 4, written), 0);
    EXPECT_EQ(written, 4u + 2 * 104);
    reply.resize(4 + written);

    auto driver = std::make_unique<ScriptedDeviceControl>();
    driver->Queue({});  // bind wait
    driver->Queue({});  // trigger
    driver->Queue({0, reply, {}});
    NdisuioDevice device(std::move(driver));
    const auto entries = device.ScanNetworks();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].macText, "00:0F:66:0A:B3:10");
    EXPECT_EQ(entries[0].ssid, "home");
    EXPECT_EQ(entries[0].rssi, -55);
    EXPECT_EQ(entries[0].privacy, 1u);
    EXPECT_EQ(entries[0].modeText, "802.11 Infrastructure");
    EXPECT_EQ(entries[0].networkTypeText, "802.11 DS");
    EXPECT_EQ(entries[0].configuration.dsConfig, 2412000u);
    EXPECT_EQ(entries[1].macText, "02:11:22:33:44:55");
    EXPECT_EQ(entries[1].ssid, "adh");
    EXPECT_EQ(entries[1].modeText, "802.11 IBSS");
    EXPECT_EQ(entries[1].privacy, 0u);
}

TEST(BssidListEncodingTest, AListThatDoesNotFitFailsWithoutWriting)
{
    const std::vector<Nl80211Bss> list(3, Parsed({}));
    std::vector<std::uint8_t> out(4 + 2 * 104, 0xEE);
    std::uint32_t written = 99;
    EXPECT_EQ(EncodeBssidList(list, out.data(), out.size(), written), ENOBUFS);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(4 + 2 * 104, 0xEE));

    std::uint8_t empty[4] = {9, 9, 9, 9};
    EXPECT_EQ(EncodeBssidList({}, empty, sizeof empty, written), 0);
    EXPECT_EQ(LoadLe32(empty), 0u);
    EXPECT_EQ(written, 4u);
}

}  // namespace
}  // namespace trawlet
