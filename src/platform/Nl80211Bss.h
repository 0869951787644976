#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace trawlet {

// One BSS of the kernel's scan results, as much of it as the BSSID list and the
// association queries need.
struct Nl80211Bss {
    std::array<std::uint8_t, 6> bssid{};
    std::uint32_t frequencyKhz = 0;
    std::uint16_t beaconInterval = 0;
    std::uint16_t capability = 0;
    std::uint64_t tsf = 0;                  // the timestamp of the frame the elements came in; 0 when not given
    std::optional<std::int32_t> signalMbm;  // a quality-only driver's mapped onto dBm
    std::vector<std::uint8_t> informationElements;
    bool associated = false;  // associated with, or joined to (IBSS)
};

// Reads the attributes nested in NL80211_ATTR_BSS (the bytes after the nest's
// own header). Nothing without a BSSID is a BSS; malformed attributes make the
// whole set unusable rather than half-read.
std::optional<Nl80211Bss> ParseNl80211Bss(const std::uint8_t* attributes, std::size_t size);

}  // namespace trawlet
