#pragma once

// Driver replies for scripted channels: an adapter binding and a BSSID list,
// laid out as the driver sends them.

#include "ScriptedChannel.h"

#include "platform/Utf16Text.h"
#include "wifi/WifiScanEntry.h"

#include <array>
#include <string>
#include <vector>

namespace trawlet::test {

// A binding reply: the header, then the UTF-16 name and description.
inline ScriptedDeviceControl::Reply BindingReply(std::uint32_t index, const std::string& name,
                                                 const std::string& description)
{
    using namespace ndisuio;
    const auto name16 = Utf8ToUtf16Le(name);
    const auto description16 = Utf8ToUtf16Le(description);
    std::vector<std::uint8_t> bytes(kQueryBindingHeaderSize);
    Put32(bytes, kBindingIndexOffset, index);
    Put32(bytes, kDeviceNameOffsetOffset, kQueryBindingHeaderSize);
    Put32(bytes, kDeviceNameLengthOffset, static_cast<std::uint32_t>(name16.size()));
    Put32(bytes, kDeviceDescrOffsetOffset, static_cast<std::uint32_t>(kQueryBindingHeaderSize + name16.size()));
    Put32(bytes, kDeviceDescrLengthOffset, static_cast<std::uint32_t>(description16.size()));
    bytes.insert(bytes.end(), name16.begin(), name16.end());
    bytes.insert(bytes.end(), description16.begin(), description16.end());
    return {0, bytes, {}};
}

// One entry of a scan result as the monitor delivers it.
inline WifiScanEntry Heard(const char* mac, const char* ssid, std::int32_t rssi, std::uint32_t privacy = 0,
                           const char* mode = "802.11 Infrastructure")
{
    WifiScanEntry e;
    e.macText = mac;
    e.ssid = ssid;
    e.rssi = rssi;
    e.privacy = privacy;
    e.modeText = mode;
    return e;
}

// What a scan hears of one BSSID.
struct HeardBssid {
    std::array<std::uint8_t, 6> mac{};
    std::string ssid;
    std::int32_t rssi = -50;
    std::uint32_t privacy = 0;
    std::uint32_t mode = ndisuio::kModeInfrastructure;
};

// The list query's reply: the Oid, NumberOfItems, one 104-byte entry each.
inline std::vector<std::uint8_t> BssidListReply(const std::vector<HeardBssid>& heard)
{
    using namespace ndisuio;
    std::vector<std::uint8_t> bytes;
    Put32(bytes, kOidOffset, kOidBssidList);
    Put32(bytes, kOidDataOffset + kListNumberOfItemsOffset, static_cast<std::uint32_t>(heard.size()));
    for (const HeardBssid& h : heard) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kBssidEntrySize);
        Put32(bytes, at + kBssidLengthOffset, kBssidEntrySize);
        std::copy(h.mac.begin(), h.mac.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + kBssidMacAddressOffset));
        Put32(bytes, at + kBssidSsidOffset + kSsidLengthOffset, static_cast<std::uint32_t>(h.ssid.size()));
        std::copy(h.ssid.begin(), h.ssid.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + kBssidSsidOffset + kSsidBytesOffset));
        Put32(bytes, at + kBssidPrivacyOffset, h.privacy);
        Put32(bytes, at + kBssidRssiOffset, static_cast<std::uint32_t>(h.rssi));
        Put32(bytes, at + kBssidNetworkTypeInUseOffset, kNetworkTypeDs);
        Put32(bytes, at + kBssidInfrastructureModeOffset, h.mode);
    }
    return bytes;
}

// One monitor cycle: the scan trigger succeeds, then the list query answers.
inline void QueueScan(ScriptedDeviceControl& driver, const std::vector<HeardBssid>& heard)
{
    driver.Queue({});
    driver.Queue({0, BssidListReply(heard), {}});
}

}  // namespace trawlet::test
