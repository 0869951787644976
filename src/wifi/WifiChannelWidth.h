#pragma once

// How wide a BSS's channel is and where it sits, read from the operation
// elements of its beacon or probe response.

#include <cstdint>
#include <span>

namespace trawlet {

struct WifiChannelSpan {
    std::uint32_t widthMhz = 20;  // 20, 40, 80 or 160 (80+80 counts its two halves)
    std::uint32_t centreMhz = 0;  // of the whole channel, or of its first 80 MHz in 80+80
    std::uint32_t secondMhz = 0;  // 80+80: the centre of the second 80 MHz; else 0

    bool operator==(const WifiChannelSpan&) const = default;
};

// From the primary channel's frequency and the elements:
//  - HE Operation (255, extension 36) with its 6 GHz Operation Information:
//    its channel width and centre frequency segments, on the 6 GHz raster.
//  - VHT Operation (192): channel width 1 is 80 MHz at segment 0, or 160 MHz
//    at segment 1 when segment 1 lies 8 channels from segment 0 (80+80 when
//    farther); the deprecated widths 2 (160) and 3 (80+80) likewise.
//  - HT Operation (61): 40 MHz when the STA channel width bit allows any
//    width and the secondary channel lies above or below; else 20 MHz.
// Without any of them, or with an element too short to hold its fields,
// 20 MHz about the primary frequency.
WifiChannelSpan WifiChannelSpanOf(std::uint32_t primaryMhz, std::span<const std::uint8_t> elements);

// The same over an NDIS_WLAN_BSSID_EX entry's IEs (12 bytes of fixed fields,
// then the elements) and its DSConfig in kHz.
WifiChannelSpan WifiChannelSpanOfBssidExIes(std::uint32_t dsConfigKhz, std::span<const std::uint8_t> ies);

}  // namespace trawlet
