#pragma once

// The channel and band of a BSS, worked out from its frequency the way
// 802.11 numbers its channels.

#include <cstdint>
#include <string>

namespace trawlet {

enum class WifiBand { Unknown, Band2_4GHz, Band5GHz, Band6GHz };

struct WifiChannel {
    WifiBand band = WifiBand::Unknown;
    std::uint32_t number = 0;  // 0 with an unknown band

    bool operator==(const WifiChannel&) const = default;
};

// 2.4 GHz: 2412 + 5 (n - 1) for channels 1 to 13, and 2484 for 14.
// 5 GHz: (f - 5000) / 5 from 5005 to 5920 MHz, and (f - 4000) / 5 for the
// 4.9 GHz channels 182 to 196 (4910 to 4980 MHz).
// 6 GHz: (f - 5950) / 5 from 5955 to 7115 MHz, and 5935 for channel 2.
// Anything else, or a frequency off the 5 MHz raster, is unknown.
WifiChannel WifiChannelOfFrequency(std::uint32_t frequencyMhz);

// The same from a BSSID entry's configuration, whose DSConfig is in kHz;
// a frequency that is not a whole number of MHz is unknown.
WifiChannel WifiChannelOfDsConfig(std::uint32_t dsConfigKhz);

// The list's texts: the channel number ("36"), and the band in GHz ("2.4",
// "5", "6"); both empty when unknown.
std::string WifiChannelText(const WifiChannel& channel);
std::string WifiBandText(const WifiChannel& channel);

}  // namespace trawlet
