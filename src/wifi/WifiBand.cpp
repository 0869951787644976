/*
 * Maps a frequency in MHz to an 802.11 band and channel number, and a channel to the list's texts.
 * Any unmatched frequency gives the default channel, Unknown band with number 0, which both texts
 * turn into empty strings.
 */
#include "wifi/WifiBand.h"

namespace trawlet {

WifiChannel WifiChannelOfFrequency(std::uint32_t f)
{
    if (f == 2484)
        return {WifiBand::Band2_4GHz, 14};
    if (f == 5935)
        return {WifiBand::Band6GHz, 2};
    // 2437 MHz gives (2437 - 2407) / 5 = channel 6.
    if (f >= 2412 && f <= 2472 && (f - 2407) % 5 == 0)
        return {WifiBand::Band2_4GHz, (f - 2407) / 5};
    if (f % 5 != 0)
        return {};
    // 4910 MHz gives (4910 - 4000) / 5 = channel 182.
    if (f >= 4910 && f <= 4980)
        return {WifiBand::Band5GHz, (f - 4000) / 5};
    if (f >= 5005 && f <= 5920)
        return {WifiBand::Band5GHz, (f - 5000) / 5};
    // 5955 MHz gives channel 1.
    if (f >= 5955 && f <= 7115)
        return {WifiBand::Band6GHz, (f - 5950) / 5};
    return {};
}

WifiChannel WifiChannelOfDsConfig(std::uint32_t dsConfigKhz)
{
    if (dsConfigKhz % 1000 != 0)
        return {};
    return WifiChannelOfFrequency(dsConfigKhz / 1000);
}

std::string WifiChannelText(const WifiChannel& channel)
{
    return channel.band == WifiBand::Unknown ? std::string() : std::to_string(channel.number);
}

std::string WifiBandText(const WifiChannel& channel)
{
    switch (channel.band) {
    case WifiBand::Band2_4GHz: return "2.4";
    case WifiBand::Band5GHz: return "5";
    case WifiBand::Band6GHz: return "6";
    case WifiBand::Unknown: break;
    }
    return {};
}

}  // namespace trawlet
