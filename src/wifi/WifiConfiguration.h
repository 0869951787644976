#pragma once

#include <cstdint>

namespace trawlet {

// The radio configuration of one BSSID.
struct WifiConfiguration {
    std::uint32_t atimWindow = 0;
    std::uint32_t beaconPeriod = 0;
    std::uint32_t dsConfig = 0;  // frequency in kHz
    std::uint32_t hopPattern = 0;
    std::uint32_t hopSet = 0;
    std::uint32_t dwellTime = 0;

    bool operator==(const WifiConfiguration&) const = default;
};

}  // namespace trawlet
