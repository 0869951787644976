#pragma once

#include <string>
#include <vector>

#include "wifi/WifiNetwork.h"

namespace trawlet {

// The block one run appends to the Wi-Fi log, as it lands in the file (every
// line ending in CR LF): header, rule, one line per network, last seen
// first, and an empty line.
std::string FormatWifiLog(std::vector<WifiNetwork> networks);

// Appends that block to the file. A file that cannot be opened gets nothing.
bool AppendWifiLog(const std::vector<WifiNetwork>& networks, const std::string& fileName);

}  // namespace trawlet
