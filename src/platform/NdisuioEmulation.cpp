/*
 * Answers the NDIS user-mode I/O driver's control requests from nl80211, so that a caller written
 * for that driver's buffers can list wireless interfaces, pick one, trigger scans and read scan
 * results and association details. Open connects the session for the single device name the driver
 * answers to, and Control checks the buffers and dispatches each request. QueryBinding enumerates
 * interfaces by index, and OpenDevice stores one in selected. Every OID request needs that
 * selection, so the order is Open, then OpenDevice, then queries and sets. Each query reads
 * interfaces or scan results afresh from the session rather than caching them.
 */
#include "platform/NdisuioEmulation.h"

#include "platform/BssidListEncoding.h"
#include "platform/NdisuioProtocol.h"
#include "platform/Utf16Text.h"

#include <linux/nl80211.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace trawlet {

using namespace ndisuio;

namespace {

// Returns the last path component of a symlink's target, for example "foo" for
// "../../drivers/foo", or an empty string when the link is missing or unreadable.
std::string SysfsLinkName(const std::string& path)
{
    char target[PATH_MAX];
    // One byte is held back, and the result is built from the returned length because readlink
    // does not terminate the string; a target with no slash is returned whole, since npos + 1 is
    // 0.
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    const std::string link(target, static_cast<std::size_t>(length));
    return link.substr(link.find_last_of('/') + 1);
}

// What a person recognises the adapter by: its phy and the kernel driver behind it.
std::string AdapterDescription(const WirelessInterface& interface)
{
    const std::string base = "/sys/class/net/" + interface.name;
    // When sysfs has no phy link, the wiphy number stands in, for example wiphy 2 gives "phy2".
    std::string phy = SysfsLinkName(base + "/phy80211");
    if (phy.empty())
        phy = "phy" + std::to_string(interface.wiphy);
    const std::string driver = SysfsLinkName(base + "/device/driver");
    std::string description = "802.11 adapter " + phy;
    if (!driver.empty())
        description += " (" + driver + ")";
    return description;
}

// Station and ad hoc interfaces map to the driver's two modes; every other nl80211 type (monitor,
// AP and so on) is reported as auto/unknown.
std::uint32_t ModeOfInterfaceType(std::uint32_t type)
{
    switch (type) {
    case NL80211_IFTYPE_STATION: return kModeInfrastructure;
    case NL80211_IFTYPE_ADHOC: return kModeIbss;
    default: return kModeAutoUnknown;
    }
}

// The list is read afresh for every query, and its size moves between two of
// them: networks come and go, and elements change length from one beacon to
// the next (the traffic indication map does all the time). A list too large
// for the buffer asks for an eighth more than it took, so that the query that
// follows finds room unless the list has grown by more than that meanwhile.
std::size_t ListHeadroom(std::uint32_t size)
{
    // For example, a list measured at 8000 bytes asks for 9000, plus the 4-byte OID header added
    // by the caller.
    return size / 8;
}

}  // namespace

NdisuioEmulation::NdisuioEmulation(ScanTrigger trigger) : trigger(std::move(trigger)) {}

NdisuioEmulation::NdisuioEmulation(ScanTrigger trigger, Nl80211Peer kernel)
    : trigger(std::move(trigger)), session(std::move(kernel))
{
}

int NdisuioEmulation::Open(const std::string& deviceName)
{
    // Closing first means a second Open drops the earlier session and selection even when the new
    // name is refused.
    Close();
    if (deviceName != kDeviceName)
        return ENOENT;
    if (const int result = session.Connect(); result != 0)
        return result;
    open = true;
    return 0;
}

void NdisuioEmulation::Close()
{
    session.Disconnect();
    selected.reset();
    open = false;
}

int NdisuioEmulation::Control(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                              std::uint32_t outputSize, std::uint32_t& bytesReturned)
{
    // Zeroed first so that every failure path reports no bytes.
    bytesReturned = 0;
    if (!open)
        return EBADF;
    // A null pointer is accepted only together with a size of zero.
    if ((input == nullptr && inputSize != 0) || (output == nullptr && outputSize != 0))
        return EFAULT;
    const auto* in = static_cast<const std::uint8_t*>(input);
    auto* out = static_cast<std::uint8_t*>(output);

    switch (code) {
    case kIoctlBindWait:
        // Interfaces come and go with the kernel; there is no binding to wait for.
        return 0;
    case kIoctlQueryBinding: return QueryBinding(in, inputSize, out, outputSize, bytesReturned);
    case kIoctlOpenDevice: return OpenDevice(in, inputSize);
    case kIoctlQueryOidValue:
    case kIoctlSetOidValue: {
        // Both sides must hold the OID itself, so the OID echoed into the reply's header always
        // fits.
        if (inputSize < kOidDataOffset || outputSize < kOidDataOffset)
            return EINVAL;
        // Input and output are usually one buffer: take the OID before writing.
        const std::uint32_t oid = LoadLe32(in + kOidOffset);
        // An OID request before a successful OpenDevice fails here.
        if (!selected)
            return ENODEV;
        if (code == kIoctlQueryOidValue) {
            const int result = QueryOid(oid, out, outputSize, bytesReturned);
            if (result == 0)
                StoreLe32(out + kOidOffset, oid);
            return result;
        }
        const int result = SetOid(oid);
        if (result == 0) {
            // The set reply echoes the request, cut to the smaller buffer; memmove because input
            // and output may overlap.
            const std::uint32_t echoed = std::min(inputSize, outputSize);
            if (out != in)
                std::memmove(out, in, echoed);
            bytesReturned = echoed;
        }
        return result;
    }
    default: return ENOTTY;
    }
}

int NdisuioEmulation::QueryBinding(const std::uint8_t* input, std::uint32_t inputSize, std::uint8_t* output,
                                   std::uint32_t outputSize, std::uint32_t& bytesReturned)
{
    // The index counts from zero, and ENODATA past the last interface is how the caller learns the
    // enumeration is complete.
    if (inputSize < kBindingIndexOffset + 4)
        return EINVAL;
    const std::uint32_t index = LoadLe32(input + kBindingIndexOffset);

    std::vector<WirelessInterface> interfaces;
    if (const int result = session.Interfaces(interfaces); result != 0)
        return result;
    if (index >= interfaces.size())
        return ENODATA;  // the end of the list

    const auto name = Utf8ToUtf16Le(interfaces[index].name);
    const auto description = Utf8ToUtf16Le(AdapterDescription(interfaces[index]));
    const std::size_t total = kQueryBindingHeaderSize + name.size() + description.size();
    // Nothing is written when the reply does not fit; bytesReturned carries the full size to ask
    // for next time.
    if (total > outputSize) {
        bytesReturned = static_cast<std::uint32_t>(total);
        return kBufferTooSmall;
    }

    // Layout: the 20-byte header, the name right after it, then the description, with offsets
    // measured from the buffer's start and lengths in bytes.
    std::memset(output, 0, kQueryBindingHeaderSize);
    StoreLe32(output + kBindingIndexOffset, index);
    StoreLe32(output + kDeviceNameOffsetOffset, kQueryBindingHeaderSize);
    StoreLe32(output + kDeviceNameLengthOffset, static_cast<std::uint32_t>(name.size()));
    StoreLe32(output + kDeviceDescrOffsetOffset, static_cast<std::uint32_t>(kQueryBindingHeaderSize + name.size()));
    StoreLe32(output + kDeviceDescrLengthOffset, static_cast<std::uint32_t>(description.size()));
    std::copy(name.begin(), name.end(), output + kQueryBindingHeaderSize);
    std::copy(description.begin(), description.end(), output + kQueryBindingHeaderSize + name.size());
    bytesReturned = static_cast<std::uint32_t>(total);
    return 0;
}

int NdisuioEmulation::OpenDevice(const std::uint8_t* input, std::uint32_t inputSize)
{
    // The UTF-16LE name must match an interface name exactly; the copy stored in selected keeps
    // its ifindex even if the interface is later renamed.
    const std::string name = Utf16LeToUtf8(input, inputSize);
    std::vector<WirelessInterface> interfaces;
    if (const int result = session.Interfaces(interfaces); result != 0)
        return result;
    const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                    [&](const WirelessInterface& interface) { return interface.name == name; });
    if (found == interfaces.end())
        return ENODEV;
    selected = *found;
    return 0;
}

// Takes the first scan result the kernel marks associated or joined; ENOTCONN when there is none.
// Callers guarantee selected is set.
int NdisuioEmulation::Associated(Nl80211Bss& bss)
{
    std::vector<Nl80211Bss> results;
    if (const int result = session.ScanResults(selected->ifindex, results); result != 0)
        return result;
    const auto found =
        std::find_if(results.begin(), results.end(), [](const Nl80211Bss& entry) { return entry.associated; });
    if (found == results.end())
        return ENOTCONN;
    bss = *found;
    return 0;
}

int NdisuioEmulation::QueryOid(std::uint32_t oid, std::uint8_t* output, std::uint32_t outputSize,
                               std::uint32_t& bytesReturned)
{
    std::uint8_t* data = output + kOidDataOffset;
    // Cannot wrap: Control has already checked that outputSize is at least kOidDataOffset.
    const std::size_t room = outputSize - kOidDataOffset;
    auto answer = [&](std::size_t size) {
        bytesReturned = static_cast<std::uint32_t>(kOidDataOffset + size);
        return 0;
    };
    // Too small: the count says what the whole request needs.
    auto tooSmall = [&](std::size_t size) {
        // Clamped because the byte count is 32-bit while the list size plus headroom can exceed
        // that.
        bytesReturned = static_cast<std::uint32_t>(std::min<std::size_t>(kOidDataOffset + size, UINT32_MAX));
        return kBufferTooSmall;
    };

    if (oid == kOidBssidList) {
        std::vector<Nl80211Bss> results;
        if (const int result = session.ScanResults(selected->ifindex, results); result != 0)
            return result;
        const std::uint32_t size = BssidListSize(results);
        // The list is measured before encoding, so an undersized buffer is refused without writing
        // any partial entries.
        if (size > room)
            return tooSmall(std::size_t(size) + ListHeadroom(size));
        std::uint32_t written = 0;
        if (const int result = EncodeBssidList(results, data, room, written); result != 0)
            return result;
        return answer(written);
    }

    if (oid == kOidInfrastructureMode) {
        if (room < 4)
            return tooSmall(4);
        std::vector<WirelessInterface> interfaces;
        // The mode is read from the live interface list; an interface that has since disappeared
        // gives ENODEV.
        if (const int result = session.Interfaces(interfaces); result != 0)
            return result;
        const auto found = std::find_if(interfaces.begin(), interfaces.end(), [&](const WirelessInterface& interface) {
            return interface.ifindex == selected->ifindex;
        });
        if (found == interfaces.end())
            return ENODEV;
        StoreLe32(data, ModeOfInterfaceType(found->type));
        return answer(4);
    }

    // Fixed-size OIDs are checked against the room before the scan results are dumped, so an
    // undersized buffer learns its size without a kernel round trip, and an unsupported OID fails
    // before any work.
    std::size_t size = 0;
    switch (oid) {
    case kOidSsid: size = kSsidRecordSize; break;
    case kOidBssid: size = kMacAddressSize; break;
    case kOidRssi: size = 4; break;
    case kOidConfiguration: size = kConfigSize; break;
    case kOidNetworkTypeInUse: size = 4; break;
    default: return EOPNOTSUPP;
    }
    if (room < size)
        return tooSmall(size);
    Nl80211Bss bss;
    if (const int result = Associated(bss); result != 0)
        return result;
    switch (oid) {
    case kOidSsid: EncodeSsidRecord(bss, data); break;
    case kOidBssid: std::copy(bss.bssid.begin(), bss.bssid.end(), data); break;
    case kOidRssi:
        // A BSS without a signal leaves RSSI unanswered rather than reporting 0.
        if (!bss.signalMbm)
            return ENODATA;
        // mBm to dBm, for example -6500 gives -65, stored in two's complement.
        StoreLe32(data, static_cast<std::uint32_t>(*bss.signalMbm / 100));
        break;
    case kOidConfiguration: EncodeConfigurationRecord(bss, data); break;
    case kOidNetworkTypeInUse: StoreLe32(data, NetworkTypeOf(bss)); break;
    }
    return answer(size);
}

int NdisuioEmulation::SetOid(std::uint32_t oid)
{
    if (oid != kOidBssidListScan)
        return EOPNOTSUPP;
    // An injected trigger takes precedence, so a process without CAP_NET_ADMIN can still start
    // scans through it.
    const int result = trigger ? trigger(selected->ifindex) : session.TriggerScan(selected->ifindex);
    // A scan already under way serves as well: with a one-second period and
    // scans that take seconds, refusing would empty the list most seconds.
    return result == EBUSY ? 0 : result;
}

}  // namespace trawlet
