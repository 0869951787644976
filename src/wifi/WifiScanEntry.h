#pragma once

#include "wifi/WifiConfiguration.h"

#include <array>
#include <cstdint>
#include <string>

namespace trawlet {

// One BSSID heard in a scan.
struct WifiScanEntry {
    WifiConfiguration configuration;
    std::uint32_t privacy = 0;  // nonzero: the network wants encryption
    std::int32_t rssi = 0;      // dBm
    std::array<std::int32_t, 8> supportedRates{};
    std::string modeText;
    std::string macText;
    std::string networkTypeText;
    std::string ssid;

    bool operator==(const WifiScanEntry&) const = default;
};

}  // namespace trawlet
