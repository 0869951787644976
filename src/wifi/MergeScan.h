#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "wifi/WifiNetwork.h"
#include "wifi/WifiScanEntry.h"

namespace trawlet {

// Merges one scan into the table by BSSID text. An entry refreshes every row
// of its BSSID (name, signal, mode, channel, band, security, last seen;
// privacy and first seen stay);
// an entry no row knows is added when its signal is below 0, else ignored.
// Rows added earlier in the scan take part for later entries. `now` gives the
// time text of each change.
//
// Returns the positions of the rows the scan touched, each once, in the order
// first touched; positions at or past the table's old size are new rows.
std::vector<std::size_t> MergeScan(std::vector<WifiNetwork>& networks, const std::vector<WifiScanEntry>& scan,
                                   const std::function<std::string()>& now);

}  // namespace trawlet
