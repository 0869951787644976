/*
 * Fills a network's display texts from one scan entry; the channel is worked out once and feeds
 * both the channel and band texts.
 */
#include "wifi/SightingTexts.h"

#include "wifi/WifiBand.h"
#include "wifi/WifiSecurity.h"

namespace trawlet {

void SetSightingTexts(WifiNetwork& network, const WifiScanEntry& entry)
{
    const WifiChannel channel = WifiChannelOfDsConfig(entry.configuration.dsConfig);
    network.channelText = WifiChannelText(channel);
    network.bandText = WifiBandText(channel);
    network.securityText = WifiSecurityText(WifiSecurityOfBssidExIes(entry.ies, entry.privacy != 0));
}

}  // namespace trawlet
