/*
 * Merges one scan's entries into the network table by MAC text. Rows that match are refreshed in
 * place, and unmatched entries with a negative signal are appended. The rows changed are reported
 * so the caller can update only those.
 */
#include "wifi/MergeScan.h"

#include "wifi/SightingTexts.h"

#include <algorithm>

namespace trawlet {

std::vector<std::size_t> MergeScan(std::vector<WifiNetwork>& networks, const std::vector<WifiScanEntry>& scan,
                                   const std::function<std::string()>& now)
{
    std::vector<std::size_t> touched;
    // A linear search keeps each row once in first-touched order, even when a BSSID matches
    // several rows or is heard twice in one scan.
    auto touch = [&touched](std::size_t row) {
        if (std::find(touched.begin(), touched.end(), row) == touched.end())
            touched.push_back(row);
    };
    for (const WifiScanEntry& entry : scan) {
        bool matched = false;
        // Every row of the BSSID, not just the first.
        for (std::size_t row = 0; row < networks.size(); ++row) {
            WifiNetwork& network = networks[row];
            if (network.macText != entry.macText)
                continue;
            network.ssid = entry.ssid;
            network.rssi = entry.rssi;
            network.modeText = entry.modeText;
            SetSightingTexts(network, entry);
            // now() is called for each changed row, so rows changed in one scan may carry
            // different times.
            network.lastSeen = now();
            touch(row);
            matched = true;
        }
        // Only an entry with a signal below 0 dBm adds a network.
        if (matched || entry.rssi >= 0)
            continue;
        // Privacy and firstSeen are set only here, so later scans leave them as first heard.
        WifiNetwork added;
        added.macText = entry.macText;
        added.ssid = entry.ssid;
        added.modeText = entry.modeText;
        added.rssi = entry.rssi;
        added.privacy = entry.privacy;
        SetSightingTexts(added, entry);
        added.firstSeen = now();
        // lastSeen copies firstSeen rather than calling now() again, so a new row's two times
        // always match.
        added.lastSeen = added.firstSeen;
        networks.push_back(std::move(added));
        // The new row's index is at or past the old table size, which is how the caller tells it
        // is new.
        touch(networks.size() - 1);
    }
    return touched;
}

}  // namespace trawlet
