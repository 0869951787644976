#pragma once

#include "platform/DeviceControl.h"
#include "platform/Nl80211Session.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace trawlet {

// The NDIS user-mode I/O driver, answered from nl80211: the bindings are the
// wireless interfaces, the BSSID list scan is a triggered scan, the BSSID list
// the kernel's scan results in the driver's extended layout, elements
// included. Properties nl80211 holds for the current association are
// answered; every other OID fails as unsupported.
class NdisuioEmulation final : public DeviceControl {
public:
    // Starts a scan on the interface; 0 or an errno. Sending the trigger takes
    // CAP_NET_ADMIN, which the process reading the results need not hold.
    using ScanTrigger = std::function<int(std::uint32_t ifindex)>;

    // Without a trigger, scans are triggered on this emulation's own session.
    explicit NdisuioEmulation(ScanTrigger trigger = {});
    // Answered by a stand-in for the kernel (tests replay recorded exchanges).
    NdisuioEmulation(ScanTrigger trigger, Nl80211Peer kernel);

    int Open(const std::string& deviceName) override;
    int Control(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output, std::uint32_t outputSize,
                std::uint32_t& bytesReturned) override;
    void Close() override;

private:
    int QueryBinding(const std::uint8_t* input, std::uint32_t inputSize, std::uint8_t* output, std::uint32_t outputSize,
                     std::uint32_t& bytesReturned);
    int OpenDevice(const std::uint8_t* input, std::uint32_t inputSize);
    int QueryOid(std::uint32_t oid, std::uint8_t* output, std::uint32_t outputSize, std::uint32_t& bytesReturned);
    int SetOid(std::uint32_t oid);
    int Associated(Nl80211Bss& bss);

    ScanTrigger trigger;
    Nl80211Session session;
    std::optional<WirelessInterface> selected;
    bool open = false;
};

}  // namespace trawlet
