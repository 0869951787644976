#include "wifi/WifiBand.h"

#include <gtest/gtest.h>

namespace trawlet {
namespace {

TEST(WifiBand, ChannelAndBandFromTheFrequency)
{
    struct Case {
        std::uint32_t mhz;
        const char* channel;
        const char* band;
    };
    const Case cases[] = {
        {2412, "1", "2.4"}, {2437, "6", "2.4"}, {2472, "13", "2.4"}, {2484, "14", "2.4"}, {2407, "", ""},
        {2477, "", ""},     {2413, "", ""},  // no channel there, off the raster
        {4920, "184", "5"}, {5180, "36", "5"},  {5825, "165", "5"},  {5885, "177", "5"},  {5935, "2", "6"},
        {5955, "1", "6"},   {6115, "33", "6"},  {7115, "233", "6"},  {5930, "", ""},      {7120, "", ""},
        {0, "", ""},        {900, "", ""},      {60480, "", ""},  // 60 GHz is not one of the bands the list names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mhz);
        const WifiChannel channel = WifiChannelOfFrequency(c.mhz);
        EXPECT_EQ(WifiChannelText(channel), c.channel);
        EXPECT_EQ(WifiBandText(channel), c.band);
    }
}

// The BSSID list carries the frequency in kHz.
TEST(WifiBand, DsConfigIsInKilohertz)
{
    EXPECT_EQ(WifiChannelOfDsConfig(5'180'000), (WifiChannel{WifiBand::Band5GHz, 36}));
    EXPECT_EQ(WifiChannelOfDsConfig(2'484'000), (WifiChannel{WifiBand::Band2_4GHz, 14}));
    EXPECT_EQ(WifiChannelOfDsConfig(5'180'500), WifiChannel{});
    EXPECT_EQ(WifiChannelOfDsConfig(5180), WifiChannel{});  // MHz where kHz belong: no channel
    EXPECT_EQ(WifiChannelOfDsConfig(0), WifiChannel{});
}

}  // namespace
}  // namespace trawlet
