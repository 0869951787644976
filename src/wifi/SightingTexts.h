#pragma once

#include "wifi/WifiNetwork.h"
#include "wifi/WifiScanEntry.h"

namespace trawlet {

// Takes a network's channel, band and security texts from one sighting of
// it: channel and band from the entry's frequency (DSConfig), security from
// its IEs and privacy flag. An entry without IEs (a classic one) can only tell
// Open from protected, and a protected one reads as WEP.
void SetSightingTexts(WifiNetwork& network, const WifiScanEntry& entry);

}  // namespace trawlet
