/*
 * Reads and writes the bound adapter's 802.11 properties, each as one fixed 1024-byte request that
 * holds the OID at kOidOffset and its data from kOidDataOffset on. Every query goes through Query,
 * which zeroes the request, stores the OID and asks the device; the typed readers then decode
 * little-endian fields from the data area it returns. Every write builds a zeroed request, places
 * its fields in the data area and hands it to Set, which stores the OID and calls SetOidValue.
 * Calls keep no state between them beyond the device reference.
 */
#include "wifi/WifiProperties.h"

#include "platform/NdisuioProtocol.h"
#include "wifi/Dot11Texts.h"
#include "wifi/FormatMacText.h"

#include <algorithm>

namespace trawlet {

using namespace ndisuio;

// Zeroing first makes any field the driver leaves unwritten read as zero; the returned pointer
// points into the caller's buffer and is valid only while that buffer lives.
const std::uint8_t* WifiProperties::Query(std::uint32_t oid, Buffer& buffer)
{
    buffer.fill(0);
    StoreLe32(buffer.data() + kOidOffset, oid);
    return device.QueryOidValue(buffer) ? buffer.data() + kOidDataOffset : nullptr;
}

// The converter maps the first 32-bit word of the reply to text; a failed query gives an empty
// string without calling it.
std::string WifiProperties::QueryText(std::uint32_t oid, std::string (*text)(std::uint32_t))
{
    Buffer buffer;
    const std::uint8_t* data = Query(oid, buffer);
    return data != nullptr ? text(LoadLe32(data)) : std::string();
}

std::int32_t WifiProperties::QueryNumber(std::uint32_t oid)
{
    Buffer buffer;
    const std::uint8_t* data = Query(oid, buffer);
    // A reply word of 0xFFFFFFFF also reads as -1, the same as a failed query.
    return data != nullptr ? static_cast<std::int32_t>(LoadLe32(data)) : -1;
}

bool WifiProperties::QueryRates(std::uint32_t oid, std::array<std::int32_t, 8>& rates)
{
    Buffer buffer;
    const std::uint8_t* data = Query(oid, buffer);
    if (data == nullptr)
        return false;
    // Each of the eight reply bytes is widened into one int32 element, so a byte 0x82 becomes 130;
    // nothing is written to rates on failure.
    std::copy_n(data, rates.size(), rates.begin());
    return true;
}

std::string WifiProperties::QueryPrivacyFilter()
{
    return QueryText(kOidPrivacyFilter, PrivacyFilterText);
}
std::string WifiProperties::QueryAuthenticationMode()
{
    return QueryText(kOidAuthenticationMode, AuthenticationModeText);
}
std::string WifiProperties::QueryWepStatus()
{
    return QueryText(kOidWepStatus, WepStatusText);
}
std::string WifiProperties::QueryInfrastructureMode()
{
    return QueryText(kOidInfrastructureMode, InfrastructureModeText);
}
std::string WifiProperties::QueryPowerMode()
{
    return QueryText(kOidPowerMode, PowerModeText);
}
std::string WifiProperties::QueryNetworkTypeInUse()
{
    return QueryText(kOidNetworkTypeInUse, NetworkTypeText);
}

std::vector<std::string> WifiProperties::QueryNetworkTypesSupported()
{
    Buffer buffer;
    const std::uint8_t* data = Query(kOidNetworkTypesSupported, buffer);
    std::vector<std::string> types;
    if (data == nullptr)
        return types;
    // A count larger than the reply stops at the end of the reply.
    const std::size_t reply = std::min<std::size_t>(device.BytesReturned(), buffer.size());
    const std::uint32_t count = LoadLe32(data);
    // Items are 4-byte codes from kTypeListItemsOffset within the data area; a code with no text
    // is skipped, so the list can be shorter than the count.
    for (std::size_t i = 0, at = kOidDataOffset + kTypeListItemsOffset; i < count && at + 4 <= reply; ++i, at += 4) {
        std::string text = NetworkTypeText(LoadLe32(buffer.data() + at));
        if (!text.empty())
            types.push_back(std::move(text));
    }
    return types;
}

std::string WifiProperties::QuerySsid()
{
    Buffer buffer;
    const std::uint8_t* data = Query(kOidSsid, buffer);
    if (data == nullptr)
        return {};
    // The stated length is capped at kSsidMaxBytes, and the text ends at the first zero byte
    // within it, so an embedded NUL shortens the SSID.
    const std::size_t length = std::min<std::size_t>(LoadLe32(data + kSsidLengthOffset), kSsidMaxBytes);
    const std::uint8_t* bytes = data + kSsidBytesOffset;
    return std::string(bytes, std::find(bytes, bytes + length, 0));
}

std::string WifiProperties::QueryBssid()
{
    Buffer buffer;
    const std::uint8_t* data = Query(kOidBssid, buffer);
    // Formats the first kMacAddressSize bytes of the data area.
    return data != nullptr ? FormatMacText(data, kMacAddressSize) : std::string();
}

WifiConfiguration WifiProperties::QueryConfiguration()
{
    Buffer buffer;
    const std::uint8_t* data = Query(kOidConfiguration, buffer);
    WifiConfiguration configuration;
    if (data == nullptr)
        return configuration;
    // The fields are read without checking the reply length; those a short reply never filled stay
    // zero from the zeroed request.
    configuration.atimWindow = LoadLe32(data + kConfigAtimWindowOffset);
    configuration.beaconPeriod = LoadLe32(data + kConfigBeaconPeriodOffset);
    configuration.dsConfig = LoadLe32(data + kConfigDsConfigOffset);
    configuration.hopPattern = LoadLe32(data + kConfigHopPatternOffset);
    configuration.hopSet = LoadLe32(data + kConfigHopSetOffset);
    configuration.dwellTime = LoadLe32(data + kConfigDwellTimeOffset);
    return configuration;
}

WifiStatistics WifiProperties::QueryStatistics()
{
    Buffer buffer;
    const std::uint8_t* data = Query(kOidStatistics, buffer);
    WifiStatistics statistics;
    if (data == nullptr)
        return statistics;
    // The driver's counter order, each kept to its low 32 bits.
    std::uint32_t* const inDriverOrder[kStatisticsCounterCount] = {
        &statistics.transmittedFragmentCount,
        &statistics.multicastTransmittedFrameCount,
        &statistics.failedCount,
        &statistics.retryCount,
        &statistics.multipleRetryCount,
        &statistics.rtsSuccessCount,
        &statistics.rtsFailureCount,
        &statistics.ackFailureCount,
        &statistics.frameDuplicateCount,
        &statistics.receivedFragmentCount,
        &statistics.multicastReceivedFrameCount,
        &statistics.fcsErrorCount,
    };
    // Counter i is 8 bytes wide at kStatisticsCountersOffset + 8 * i, so fcsErrorCount (i = 11)
    // sits 88 bytes in; the cast drops its high 32 bits.
    for (std::size_t i = 0; i < kStatisticsCounterCount; ++i)
        *inDriverOrder[i] = static_cast<std::uint32_t>(LoadLe64(data + kStatisticsCountersOffset + 8 * i));
    return statistics;
}

bool WifiProperties::QueryDesiredRates(std::array<std::int32_t, 8>& rates)
{
    return QueryRates(kOidDesiredRates, rates);
}
bool WifiProperties::QuerySupportedRates(std::array<std::int32_t, 8>& rates)
{
    return QueryRates(kOidSupportedRates, rates);
}
std::int32_t WifiProperties::QueryTxAntennaSelected()
{
    return QueryNumber(kOidTxAntennaSelected);
}
std::int32_t WifiProperties::QueryRxAntennaSelected()
{
    return QueryNumber(kOidRxAntennaSelected);
}
std::int32_t WifiProperties::QueryNumberOfAntennas()
{
    return QueryNumber(kOidNumberOfAntennas);
}
std::int32_t WifiProperties::QueryRtsThreshold()
{
    return QueryNumber(kOidRtsThreshold);
}
std::int32_t WifiProperties::QueryFragmentationThreshold()
{
    return QueryNumber(kOidFragmentationThreshold);
}
std::int32_t WifiProperties::QueryRssi()
{
    return QueryNumber(kOidRssi);
}
std::int32_t WifiProperties::QueryTxPowerLevel()
{
    return QueryNumber(kOidTxPowerLevel);
}

// Set does not zero the request: each caller passes one value-initialized with {} and filled in,
// and only the OID field is overwritten here.
bool WifiProperties::Set(std::uint32_t oid, Buffer& buffer)
{
    StoreLe32(buffer.data() + kOidOffset, oid);
    return device.SetOidValue(buffer);
}

bool WifiProperties::SetNumber(std::uint32_t oid, std::uint32_t value)
{
    // The {} initializer zeroes all 1024 bytes, so only the first data word carries the value.
    Buffer buffer{};
    StoreLe32(buffer.data() + kOidDataOffset, value);
    return Set(oid, buffer);
}

bool WifiProperties::SetPrivacyFilter(std::uint32_t filter)
{
    return SetNumber(kOidPrivacyFilter, filter);
}
bool WifiProperties::SetAuthenticationMode(std::uint32_t mode)
{
    return SetNumber(kOidAuthenticationMode, mode);
}
bool WifiProperties::SetWepStatus(std::uint32_t status)
{
    return SetNumber(kOidWepStatus, status);
}
bool WifiProperties::SetTxAntennaSelected(std::uint32_t antenna)
{
    return SetNumber(kOidTxAntennaSelected, antenna);
}
bool WifiProperties::SetRxAntennaSelected(std::uint32_t antenna)
{
    return SetNumber(kOidRxAntennaSelected, antenna);
}
bool WifiProperties::SetRtsThreshold(std::uint32_t threshold)
{
    return SetNumber(kOidRtsThreshold, threshold);
}
bool WifiProperties::SetFragmentationThreshold(std::uint32_t threshold)
{
    return SetNumber(kOidFragmentationThreshold, threshold);
}
bool WifiProperties::SetInfrastructureMode(std::uint32_t mode)
{
    return SetNumber(kOidInfrastructureMode, mode);
}
bool WifiProperties::SetTxPowerLevel(std::uint32_t level)
{
    return SetNumber(kOidTxPowerLevel, level);
}
bool WifiProperties::SetPowerMode(std::uint32_t mode)
{
    return SetNumber(kOidPowerMode, mode);
}
bool WifiProperties::SetNetworkTypeInUse(std::uint32_t type)
{
    return SetNumber(kOidNetworkTypeInUse, type);
}

bool WifiProperties::Disassociate()
{
    // The data area is sent all zero.
    Buffer buffer{};
    return Set(kOidDisassociate, buffer);
}

bool WifiProperties::SetWepKey(bool add, std::uint32_t keyIndex, const std::string& key)
{
    Buffer buffer{};
    std::uint8_t* data = buffer.data() + kOidDataOffset;
    if (!add) {
        // Removal carries only the key index, at the start of the data area.
        StoreLe32(data, keyIndex);
        return Set(kOidRemoveWep, buffer);
    }
    // A key longer than the request holds is cut, never written past it.
    const std::size_t length = std::min(key.size(), buffer.size() - kOidDataOffset - kWepKeyMaterialOffset);
    // The length field counts the header together with the key: a 5-byte key gives
    // kWepKeyMaterialOffset + 5, while the key-length field gives 5.
    StoreLe32(data + kWepLengthOffset, static_cast<std::uint32_t>(kWepKeyMaterialOffset + length));
    StoreLe32(data + kWepKeyIndexOffset, keyIndex);
    StoreLe32(data + kWepKeyLengthOffset, static_cast<std::uint32_t>(length));
    std::copy_n(key.begin(), length, data + kWepKeyMaterialOffset);
    return Set(kOidAddWep, buffer);
}

bool WifiProperties::SetConfiguration(const WifiConfiguration& configuration)
{
    Buffer buffer{};
    std::uint8_t* data = buffer.data() + kOidDataOffset;
    // The request carries its own length and the FH sub-record's length, which QueryConfiguration
    // does not read back.
    StoreLe32(data + kConfigLengthOffset, kConfigSize);
    StoreLe32(data + kConfigBeaconPeriodOffset, configuration.beaconPeriod);
    StoreLe32(data + kConfigAtimWindowOffset, configuration.atimWindow);
    StoreLe32(data + kConfigDsConfigOffset, configuration.dsConfig);
    StoreLe32(data + kConfigFhLengthOffset, kConfigFhSize);
    StoreLe32(data + kConfigHopPatternOffset, configuration.hopPattern);
    StoreLe32(data + kConfigHopSetOffset, configuration.hopSet);
    StoreLe32(data + kConfigDwellTimeOffset, configuration.dwellTime);
    return Set(kOidConfiguration, buffer);
}

bool WifiProperties::SetDesiredRates(const std::array<std::uint8_t, 8>& rates)
{
    Buffer buffer{};
    // Rates go out as eight single bytes, unlike the int32 elements the queries fill.
    std::copy(rates.begin(), rates.end(), buffer.begin() + kOidDataOffset);
    return Set(kOidDesiredRates, buffer);
}

bool WifiProperties::SetSsid(const std::string& ssid)
{
    Buffer buffer{};
    std::uint8_t* data = buffer.data() + kOidDataOffset;
    // A name longer than kSsidMaxBytes is cut to its first kSsidMaxBytes bytes, and the length
    // field gives the cut length.
    const std::size_t length = std::min(ssid.size(), kSsidMaxBytes);
    StoreLe32(data + kSsidLengthOffset, static_cast<std::uint32_t>(length));
    std::copy_n(ssid.begin(), length, data + kSsidBytesOffset);
    return Set(kOidSsid, buffer);
}

bool WifiProperties::SetBssid(const std::array<std::uint8_t, 6>& bssid)
{
    Buffer buffer{};
    // The six BSSID bytes are copied in order to the start of the data area.
    std::copy(bssid.begin(), bssid.end(), buffer.begin() + kOidDataOffset);
    return Set(kOidBssid, buffer);
}

}  // namespace trawlet
