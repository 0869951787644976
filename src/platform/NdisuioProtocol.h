#pragma once

// The NDIS user-mode I/O driver's published interface: control codes, 802.11
// OIDs and the little-endian layouts carried in its buffers. Both sides use it:
// the Wi-Fi channel that builds requests and our driver emulation that answers.

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace trawlet::ndisuio {

// Twelve characters: two backslashes on each side of the full stop. This is
// the name the channel has always opened, and the one our driver answers to.
inline constexpr char kDeviceName[] = "\\\\.\\\\Ndisuio";

inline constexpr std::uint32_t kIoctlOpenDevice = 0x12C800;
inline constexpr std::uint32_t kIoctlQueryOidValue = 0x12C804;
inline constexpr std::uint32_t kIoctlQueryBinding = 0x12C80C;
inline constexpr std::uint32_t kIoctlBindWait = 0x12C810;
inline constexpr std::uint32_t kIoctlSetOidValue = 0x12C814;

inline constexpr std::uint32_t kOidBssid = 0x0D010101;
inline constexpr std::uint32_t kOidSsid = 0x0D010102;
inline constexpr std::uint32_t kOidInfrastructureMode = 0x0D010108;
inline constexpr std::uint32_t kOidAddWep = 0x0D010113;
inline constexpr std::uint32_t kOidRemoveWep = 0x0D010114;
inline constexpr std::uint32_t kOidDisassociate = 0x0D010115;
inline constexpr std::uint32_t kOidAuthenticationMode = 0x0D010118;
inline constexpr std::uint32_t kOidPrivacyFilter = 0x0D010119;
inline constexpr std::uint32_t kOidBssidListScan = 0x0D01011A;
inline constexpr std::uint32_t kOidWepStatus = 0x0D01011B;
inline constexpr std::uint32_t kOidNetworkTypesSupported = 0x0D010203;
inline constexpr std::uint32_t kOidNetworkTypeInUse = 0x0D010204;
inline constexpr std::uint32_t kOidTxPowerLevel = 0x0D010205;
inline constexpr std::uint32_t kOidRssi = 0x0D010206;
inline constexpr std::uint32_t kOidFragmentationThreshold = 0x0D010209;
inline constexpr std::uint32_t kOidRtsThreshold = 0x0D01020A;
inline constexpr std::uint32_t kOidNumberOfAntennas = 0x0D01020B;
inline constexpr std::uint32_t kOidRxAntennaSelected = 0x0D01020C;
inline constexpr std::uint32_t kOidTxAntennaSelected = 0x0D01020D;
inline constexpr std::uint32_t kOidSupportedRates = 0x0D01020E;
inline constexpr std::uint32_t kOidDesiredRates = 0x0D010210;
inline constexpr std::uint32_t kOidConfiguration = 0x0D010211;
inline constexpr std::uint32_t kOidStatistics = 0x0D020212;
inline constexpr std::uint32_t kOidPowerMode = 0x0D010216;
inline constexpr std::uint32_t kOidBssidList = 0x0D010217;

// A request whose reply does not fit its output fails with this, the byte
// count saying how many bytes the whole request buffer needs, as the driver's
// "buffer too small" does; the caller asks again with that much.
inline constexpr int kBufferTooSmall = ENOBUFS;

// OID request: the Oid, then its data.
inline constexpr std::size_t kOidOffset = 0;
inline constexpr std::size_t kOidDataOffset = 4;

// Query binding: 20 bytes in, the reply in the same buffer; texts are UTF-16,
// offsets from the buffer's start, lengths in bytes.
inline constexpr std::size_t kBindingIndexOffset = 0;
inline constexpr std::size_t kDeviceNameOffsetOffset = 4;
inline constexpr std::size_t kDeviceNameLengthOffset = 8;
inline constexpr std::size_t kDeviceDescrOffsetOffset = 12;
inline constexpr std::size_t kDeviceDescrLengthOffset = 16;
inline constexpr std::size_t kQueryBindingHeaderSize = 20;

// BSSID list: NumberOfItems, then the entries, each walked by its Length.
inline constexpr std::size_t kListNumberOfItemsOffset = 0;
inline constexpr std::size_t kListFirstEntryOffset = 4;

// One BSSID entry, in either of the driver's two layouts. The classic one
// (NDIS_WLAN_BSSID) is 104 bytes with 8 rates. The extended one
// (NDIS_WLAN_BSSID_EX) shares its first 104 bytes but has room for 16 rates,
// then IELength and the IEs: the beacon's or probe response's fixed fields
// (timestamp, beacon interval, capabilities), then its information elements.
// A list is walked by each entry's Length, so a reader of the classic fields
// reads either.
inline constexpr std::size_t kBssidLengthOffset = 0;
inline constexpr std::size_t kBssidMacAddressOffset = 4;
inline constexpr std::size_t kBssidSsidOffset = 12;  // an SSID record
inline constexpr std::size_t kBssidPrivacyOffset = 48;
inline constexpr std::size_t kBssidRssiOffset = 52;
inline constexpr std::size_t kBssidNetworkTypeInUseOffset = 56;
inline constexpr std::size_t kBssidConfigurationOffset = 60;
inline constexpr std::size_t kBssidInfrastructureModeOffset = 92;
inline constexpr std::size_t kBssidSupportedRatesOffset = 96;
inline constexpr std::size_t kBssidEntrySize = 104;
inline constexpr std::size_t kMacAddressSize = 6;
inline constexpr std::size_t kRatesSize = 8;

// The extended entry: its 16 rates start where the classic 8 do.
inline constexpr std::size_t kRatesExSize = 16;
inline constexpr std::size_t kBssidExIeLengthOffset = 112;
inline constexpr std::size_t kBssidExIesOffset = 116;
// Entries end on a 4-byte boundary: Length counts the padding after the IEs,
// IELength does not.
inline constexpr std::size_t kBssidExAlignment = 4;

// The fixed fields at the start of the IEs, little-endian as in the frame.
inline constexpr std::size_t kFixedIesTimestampOffset = 0;       // 64-bit TSF
inline constexpr std::size_t kFixedIesBeaconIntervalOffset = 8;  // 16-bit, in TU
inline constexpr std::size_t kFixedIesCapabilitiesOffset = 10;   // 16-bit
inline constexpr std::size_t kFixedIesSize = 12;

// SSID record.
inline constexpr std::size_t kSsidLengthOffset = 0;
inline constexpr std::size_t kSsidBytesOffset = 4;
inline constexpr std::size_t kSsidMaxBytes = 32;
inline constexpr std::size_t kSsidRecordSize = 36;

// Configuration record, with its frequency-hopping part.
inline constexpr std::size_t kConfigLengthOffset = 0;
inline constexpr std::size_t kConfigBeaconPeriodOffset = 4;
inline constexpr std::size_t kConfigAtimWindowOffset = 8;
inline constexpr std::size_t kConfigDsConfigOffset = 12;
inline constexpr std::size_t kConfigFhLengthOffset = 16;
inline constexpr std::size_t kConfigHopPatternOffset = 20;
inline constexpr std::size_t kConfigHopSetOffset = 24;
inline constexpr std::size_t kConfigDwellTimeOffset = 28;
inline constexpr std::uint32_t kConfigSize = 32;
inline constexpr std::uint32_t kConfigFhSize = 16;

// Network type list: NumberOfItems, then 32-bit types.
inline constexpr std::size_t kTypeListItemsOffset = 4;

// WEP key record.
inline constexpr std::size_t kWepLengthOffset = 0;
inline constexpr std::size_t kWepKeyIndexOffset = 4;
inline constexpr std::size_t kWepKeyLengthOffset = 8;
inline constexpr std::size_t kWepKeyMaterialOffset = 12;

// Statistics record: Length, then 64-bit counters from offset 8 in this order.
inline constexpr std::size_t kStatisticsCountersOffset = 8;
inline constexpr std::size_t kStatisticsCounterCount = 12;

inline constexpr std::uint32_t kNetworkTypeFh = 0;
inline constexpr std::uint32_t kNetworkTypeDs = 1;
inline constexpr std::uint32_t kNetworkTypeOfdm5 = 2;
inline constexpr std::uint32_t kNetworkTypeOfdm24 = 3;

inline constexpr std::uint32_t kModeIbss = 0;
inline constexpr std::uint32_t kModeInfrastructure = 1;
inline constexpr std::uint32_t kModeAutoUnknown = 2;

inline std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t LoadLe64(const std::uint8_t* p)
{
    return std::uint64_t(LoadLe32(p)) | std::uint64_t(LoadLe32(p + 4)) << 32;
}

inline void StoreLe16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
    p[2] = std::uint8_t(value >> 16);
    p[3] = std::uint8_t(value >> 24);
}

inline void StoreLe64(std::uint8_t* p, std::uint64_t value)
{
    StoreLe32(p, std::uint32_t(value));
    StoreLe32(p + 4, std::uint32_t(value >> 32));
}

}  // namespace trawlet::ndisuio
