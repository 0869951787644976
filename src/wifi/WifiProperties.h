#pragma once

#include "wifi/NdisuioDevice.h"
#include "wifi/WifiConfiguration.h"
#include "wifi/WifiStatistics.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trawlet {

// The bound adapter's 802.11 properties, one request each, over a channel it
// does not own. Failures read as: empty text or list, -1, an all-zero record,
// false. Nothing in the program's run needs these: they are kept because the
// channel has always offered every 802.11 property request, and their tests
// keep them working (docs/ARCHITECTURE.md, "Kept for the interfaces' sake").
class WifiProperties final {
public:
    explicit WifiProperties(NdisuioDevice& device) : device(device) {}

    std::string QueryPrivacyFilter();
    std::string QueryAuthenticationMode();
    std::string QueryWepStatus();
    std::string QueryInfrastructureMode();
    std::string QueryPowerMode();
    std::string QueryNetworkTypeInUse();
    std::vector<std::string> QueryNetworkTypesSupported();
    std::string QuerySsid();
    std::string QueryBssid();
    WifiConfiguration QueryConfiguration();
    WifiStatistics QueryStatistics();
    bool QueryDesiredRates(std::array<std::int32_t, 8>& rates);    // rates untouched on failure
    bool QuerySupportedRates(std::array<std::int32_t, 8>& rates);  // rates untouched on failure
    std::int32_t QueryTxAntennaSelected();
    std::int32_t QueryRxAntennaSelected();
    std::int32_t QueryNumberOfAntennas();
    std::int32_t QueryRtsThreshold();
    std::int32_t QueryFragmentationThreshold();
    std::int32_t QueryRssi();
    std::int32_t QueryTxPowerLevel();

    bool SetPrivacyFilter(std::uint32_t filter);
    bool SetAuthenticationMode(std::uint32_t mode);
    bool Disassociate();
    bool SetWepStatus(std::uint32_t status);
    // Adds the key (its text's bytes) at the index, or removes the index's key.
    bool SetWepKey(bool add, std::uint32_t keyIndex, const std::string& key);
    bool SetConfiguration(const WifiConfiguration& configuration);
    bool SetDesiredRates(const std::array<std::uint8_t, 8>& rates);
    bool SetTxAntennaSelected(std::uint32_t antenna);
    bool SetRxAntennaSelected(std::uint32_t antenna);
    bool SetRtsThreshold(std::uint32_t threshold);
    bool SetFragmentationThreshold(std::uint32_t threshold);
    bool SetInfrastructureMode(std::uint32_t mode);
    bool SetTxPowerLevel(std::uint32_t level);
    bool SetPowerMode(std::uint32_t mode);
    bool SetNetworkTypeInUse(std::uint32_t type);
    bool SetSsid(const std::string& ssid);
    bool SetBssid(const std::array<std::uint8_t, 6>& bssid);

private:
    static constexpr std::size_t kRequestSize = 1024;
    using Buffer = std::array<std::uint8_t, kRequestSize>;

    // The request's data area from offset 4 on success, null on failure.
    const std::uint8_t* Query(std::uint32_t oid, Buffer& buffer);
    std::string QueryText(std::uint32_t oid, std::string (*text)(std::uint32_t));
    std::int32_t QueryNumber(std::uint32_t oid);
    bool QueryRates(std::uint32_t oid, std::array<std::int32_t, 8>& rates);
    bool Set(std::uint32_t oid, Buffer& buffer);
    bool SetNumber(std::uint32_t oid, std::uint32_t value);

    NdisuioDevice& device;
};

}  // namespace trawlet
