#pragma once

#include "wifi/WifiConfiguration.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
    // From an extended entry: 12 bytes of fixed fields (timestamp, beacon
    // interval, capabilities), then the information elements of the network's
    // beacon or probe response. Empty from a classic entry, and from one whose
    // IELength does not fit its Length.
    std::vector<std::uint8_t> ies;

    bool operator==(const WifiScanEntry&) const = default;
};

}  // namespace trawlet
