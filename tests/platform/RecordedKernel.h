#pragma once

// A stand-in for the kernel's nl80211 at the far end of a session: it
// resolves the family, lists the interfaces it was given, acknowledges or
// refuses scan triggers, and answers each scan-results dump with the next one
// it was given (the last one again once they run out). Replies are packed
// into datagrams the way the kernel packs a dump.

#include "platform/Nl80211Session.h"

#include <linux/nl80211.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trawlet::test {

class RecordedKernel final {
public:
    static constexpr std::uint16_t kFamily = 0x1C;

    struct ScanDump {
        // Each one NL80211_CMD_NEW_SCAN_RESULTS without its netlink header:
        // the generic netlink header, then the attributes.
        std::vector<std::vector<std::uint8_t>> results;
        bool interrupted = false;  // the kernel's scan list changed while it was read (NLM_F_DUMP_INTR)
    };

    void AddInterface(std::uint32_t ifindex, const std::string& name, std::uint32_t type = NL80211_IFTYPE_STATION);
    void QueueDump(ScanDump dump) { dumps.push_back(std::move(dump)); }
    void RefuseTriggers(int error) { triggerError = error; }

    const std::vector<std::uint32_t>& Triggers() const { return triggers; }  // the ifindex of each
    int DumpsServed() const { return dumpsServed; }

    // Answers on behalf of this object, which must outlive the session.
    Nl80211Peer Peer();

private:
    std::vector<std::vector<std::uint8_t>> Answer(std::span<const std::uint8_t> request);

    std::vector<std::vector<std::uint8_t>> interfaces;  // generic netlink payloads
    std::vector<ScanDump> dumps;
    std::vector<std::uint32_t> triggers;
    int triggerError = 0;
    int dumpsServed = 0;
};

// A scan result as the kernel sends it, built from the fields a test cares about.
struct BssResult {
    std::array<std::uint8_t, 6> bssid{};
    std::string ssid;
    std::int32_t signalMbm = -5000;
    std::uint32_t frequencyMhz = 2412;
    std::uint16_t capability = 0x0001;       // ESS
    std::vector<std::uint8_t> moreElements;  // after the SSID element

    std::vector<std::uint8_t> Payload() const;
};

// The same scan result with another BSSID: the attributes are walked and
// only the address bytes change.
std::vector<std::uint8_t> WithBssid(std::vector<std::uint8_t> payload, const std::array<std::uint8_t, 6>& bssid);

}  // namespace trawlet::test
