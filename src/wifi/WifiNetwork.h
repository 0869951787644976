#pragma once

#include <cstdint>
#include <string>

namespace trawlet {

// One network of the Wi-Fi table, identified by its BSSID text.
struct WifiNetwork {
    std::string macText;
    std::string ssid;
    std::string modeText;
    std::int32_t rssi = 0;
    std::uint32_t privacy = 0;  // as first heard; never refreshed
    std::string firstSeen;      // HH:MM:SS
    std::string lastSeen;

    bool operator==(const WifiNetwork&) const = default;
};

}  // namespace trawlet
