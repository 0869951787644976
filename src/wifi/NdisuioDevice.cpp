#include "wifi/NdisuioDevice.h"

#include "platform/NdisuioEmulation.h"
#include "platform/NdisuioProtocol.h"
#include "platform/SystemMessageText.h"
#include "platform/Utf16Text.h"
#include "wifi/Dot11Texts.h"
#include "wifi/FormatMacText.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace trawlet {

using namespace ndisuio;

namespace {

constexpr std::size_t kBindingBufferSize = 1024;
constexpr int kListAttempts = 3;
// Above what the kernel's own limit on remembered networks (1000 by default)
// can take, each with its elements (a frame body holds at most 2,304 bytes),
// and a bound on what a confused driver can make us allocate.
constexpr std::size_t kMostScanBufferSize = 4 << 20;

// A UTF-16 text field of a binding reply, cut to the bytes the driver returned.
std::string FieldText(const std::uint8_t* reply, std::size_t replySize, std::uint32_t offset, std::uint32_t length)
{
    if (offset >= replySize)
        return {};
    const std::size_t size = std::min<std::size_t>(length, replySize - offset);
    return Utf16LeToUtf8(reply + offset, size);
}

// The IEs of an extended entry: they must hold the fixed fields and end
// within the entry's Length (already known to lie inside the reply), else the
// entry counts as a classic one.
std::vector<std::uint8_t> EntryIes(const std::uint8_t* entry, std::uint32_t length)
{
    if (length < kBssidExIesOffset)
        return {};
    const std::uint32_t ieLength = LoadLe32(entry + kBssidExIeLengthOffset);
    if (ieLength < kFixedIesSize || ieLength > length - kBssidExIesOffset)
        return {};
    const std::uint8_t* ies = entry + kBssidExIesOffset;
    return {ies, ies + ieLength};
}

// Either layout: the classic fields, which an extended entry begins with, and
// the IEs when there are some.
WifiScanEntry DecodeEntry(const std::uint8_t* entry, std::uint32_t length)
{
    WifiScanEntry decoded;
    decoded.macText = FormatMacText(entry + kBssidMacAddressOffset, kMacAddressSize);

    const std::uint8_t* ssid = entry + kBssidSsidOffset;
    const std::size_t ssidLength = std::min<std::size_t>(LoadLe32(ssid + kSsidLengthOffset), kSsidMaxBytes);
    const auto* ssidBytes = ssid + kSsidBytesOffset;
    decoded.ssid.assign(ssidBytes, std::find(ssidBytes, ssidBytes + ssidLength, 0));

    decoded.rssi = static_cast<std::int32_t>(LoadLe32(entry + kBssidRssiOffset));
    decoded.privacy = LoadLe32(entry + kBssidPrivacyOffset);
    decoded.networkTypeText = NetworkTypeText(LoadLe32(entry + kBssidNetworkTypeInUseOffset));

    const std::uint8_t* config = entry + kBssidConfigurationOffset;
    decoded.configuration.atimWindow = LoadLe32(config + kConfigAtimWindowOffset);
    decoded.configuration.beaconPeriod = LoadLe32(config + kConfigBeaconPeriodOffset);
    decoded.configuration.dsConfig = LoadLe32(config + kConfigDsConfigOffset);
    decoded.configuration.hopPattern = LoadLe32(config + kConfigHopPatternOffset);
    decoded.configuration.hopSet = LoadLe32(config + kConfigHopSetOffset);
    decoded.configuration.dwellTime = LoadLe32(config + kConfigDwellTimeOffset);

    decoded.modeText = InfrastructureModeText(LoadLe32(entry + kBssidInfrastructureModeOffset));
    for (std::size_t i = 0; i < kRatesSize; ++i)
        decoded.supportedRates[i] = entry[kBssidSupportedRatesOffset + i];
    decoded.ies = EntryIes(entry, length);
    return decoded;
}

// The list after the Oid. An entry must lie wholly inside the reply and be at
// least as long as the classic record; the first that is not ends the walk, so
// a lying count or length can neither read past the reply nor walk in place.
std::vector<WifiScanEntry> DecodeBssidList(const std::uint8_t* reply, std::size_t replySize)
{
    std::vector<WifiScanEntry> entries;
    const std::size_t listStart = kOidDataOffset;
    if (replySize < listStart + 4)
        return entries;
    const std::uint32_t numberOfItems = LoadLe32(reply + listStart + kListNumberOfItemsOffset);
    std::size_t at = listStart + kListFirstEntryOffset;
    for (std::uint32_t i = 0; i < numberOfItems; ++i) {
        if (replySize - at < kBssidEntrySize)
            break;
        const std::uint32_t length = LoadLe32(reply + at + kBssidLengthOffset);
        if (length < kBssidEntrySize || length > replySize - at)
            break;
        entries.push_back(DecodeEntry(reply + at, length));
        at += length;
    }
    return entries;
}

}  // namespace

NdisuioDevice::NdisuioDevice() : NdisuioDevice(std::make_unique<NdisuioEmulation>()) {}

NdisuioDevice::NdisuioDevice(std::unique_ptr<DeviceControl> driver) : deviceHandle(std::move(driver))
{
    const int opened = deviceHandle ? deviceHandle->Open(kDeviceName) : ENODEV;
    if (opened != 0) {
        lastOk = false;
        RecordFailure(opened);
        return;
    }
    deviceOpen = true;
    // The driver answers once it has bound to the adapters present, so the
    // enumeration that follows sees them all.
    const int waited = Request(kIoctlBindWait, nullptr, 0, nullptr, 0);
    lastOk = waited == 0;
    RecordFailure(waited);
}

NdisuioDevice::~NdisuioDevice()
{
    if (deviceOpen)
        deviceHandle->Close();
}

int NdisuioDevice::Request(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                           std::uint32_t outputSize)
{
    bytesReturned = 0;
    if (!deviceOpen)
        return EBADF;
    return deviceHandle->Control(code, input, inputSize, output, outputSize, bytesReturned);
}

bool NdisuioDevice::RecordFailure(int outcome)
{
    if (outcome == 0)
        return false;
    lastError = SystemMessageText(outcome);
    return true;
}

std::vector<AdapterBinding> NdisuioDevice::EnumerateBindings()
{
    std::vector<AdapterBinding> bindings;
    for (std::uint32_t index = 0;; ++index) {
        std::array<std::uint8_t, kBindingBufferSize> buffer{};
        StoreLe32(buffer.data() + kBindingIndexOffset, index);
        const int outcome =
            Request(kIoctlQueryBinding, buffer.data(), kQueryBindingHeaderSize, buffer.data(), kBindingBufferSize);
        lastOk = outcome == 0;
        // The driver ends its list with a failure, so every enumeration ends here.
        if (RecordFailure(outcome))
            return bindings;

        const std::size_t replySize = std::min<std::size_t>(bytesReturned, buffer.size());
        const std::uint8_t* reply = buffer.data();
        bindings.push_back({
            FieldText(reply, replySize, LoadLe32(reply + kDeviceNameOffsetOffset),
                      LoadLe32(reply + kDeviceNameLengthOffset)),
            FieldText(reply, replySize, LoadLe32(reply + kDeviceDescrOffsetOffset),
                      LoadLe32(reply + kDeviceDescrLengthOffset)),
        });
    }
}

bool NdisuioDevice::OpenAdapter(const std::string& deviceName)
{
    // The terminator rides along but is not counted, as the driver expects.
    std::vector<std::uint8_t> name = Utf8ToUtf16Le(deviceName);
    const auto nameSize = static_cast<std::uint32_t>(name.size());
    name.insert(name.end(), {0, 0});
    const int outcome = Request(kIoctlOpenDevice, name.data(), nameSize, nullptr, 0);
    lastOk = outcome == 0;
    return !RecordFailure(outcome);
}

bool NdisuioDevice::QueryOidValue(std::span<std::uint8_t> request)
{
    const auto size = static_cast<std::uint32_t>(request.size());
    return !RecordFailure(Request(kIoctlQueryOidValue, request.data(), size, request.data(), size));
}

bool NdisuioDevice::SetOidValue(std::span<std::uint8_t> request)
{
    const auto size = static_cast<std::uint32_t>(request.size());
    return !RecordFailure(Request(kIoctlSetOidValue, request.data(), size, request.data(), size));
}

std::vector<WifiScanEntry> NdisuioDevice::ScanNetworks()
{
    // One buffer for the trigger and the list. The trigger keeps the driver's
    // 8192 bytes; the list asks with the most any list has needed so far.
    std::fill(scanBuffer.begin(), scanBuffer.end(), 0);
    StoreLe32(scanBuffer.data() + kOidOffset, kOidBssidListScan);
    // A refused trigger (no right to scan, or the adapter busy) still leaves
    // the list worth reading: the system's own scans keep it fresh.
    SetOidValue(std::span(scanBuffer).first(kScanBufferSize));

    // A list larger than the buffer fails with the size it needs, and is asked
    // for again with that much; it may grow in between, hence a few tries.
    // Being told the size is no failure of the scan: only the last outcome
    // is recorded.
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        StoreLe32(scanBuffer.data() + kOidOffset, kOidBssidList);
        const auto size = static_cast<std::uint32_t>(scanBuffer.size());
        const int outcome = Request(kIoctlQueryOidValue, scanBuffer.data(), size, scanBuffer.data(), size);
        if (outcome == 0)
            return DecodeBssidList(scanBuffer.data(), std::min<std::size_t>(bytesReturned, scanBuffer.size()));
        const bool grows = outcome == kBufferTooSmall && bytesReturned > size && bytesReturned <= kMostScanBufferSize;
        if (!grows || attempt + 1 == kListAttempts) {
            RecordFailure(outcome);
            return {};
        }
        scanBuffer.assign(bytesReturned, 0);
    }
    return {};
}

}  // namespace trawlet
