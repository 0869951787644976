#pragma once

#include <string>
#include <vector>

#include "wifi/WifiNetwork.h"

namespace trawlet {

// The block one run appends to the Wi-Fi log, as it lands in the file (every
// line ending in CR LF): header, rule, one line per network, last seen
// first, and an empty line.
std::string FormatWifiLog(std::vector<WifiNetwork> networks);

// Appends that block to the file, whole or not at all: a file that cannot be
// opened or written safely (see AppendEntries) gets nothing, and stderr
// says so.
bool AppendWifiLog(const std::vector<WifiNetwork>& networks, const std::string& fileName);

}  // namespace trawlet
