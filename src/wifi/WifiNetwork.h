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
    // The list's texts for the network as last heard, refreshed with every
    // sighting (see SetSightingTexts); the log holds none of them.
    std::string channelText;   // "36"; empty when the frequency is no known channel
    std::string bandText;      // "2.4", "5" or "6"; empty likewise
    std::string securityText;  // "Open", "WEP", "WPA", "WPA2" or "WPA3"

    bool operator==(const WifiNetwork&) const = default;
};

}  // namespace trawlet
