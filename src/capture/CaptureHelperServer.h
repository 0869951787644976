#pragma once

#include <chrono>
#include <functional>
#include <map>

#include "capture/CaptureHelperProtocol.h"

namespace trawlet {

// The capture helper's side of the socket pair: reads one request at a time,
// checks it, carries it out through `System` and replies. Single-threaded;
// the helper program runs one of these until the window goes away.
class CaptureHelperServer final {
public:
    // What the helper does for the window, replaceable in tests.
    struct System {
        // A packet socket for the interface: a descriptor, or -1 with errno in `error`.
        std::function<int(int ifindex, int& error)> openPacketSocket;
        std::function<bool(int ifindex)> hasLocalIpv4;
        std::function<bool(int ifindex)> isWireless;
        // Sends the scan trigger: 0 or an errno.
        std::function<int(int ifindex)> triggerScan;
        // Gives up CAP_NET_RAW for good: 0 or an errno.
        std::function<int()> dropRawCapture;
        std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    };

    static constexpr std::chrono::seconds kTriggerInterval{1};

    CaptureHelperServer(int channel, System system);

    // Serves until the peer closes its end: 0 then, else the errno of the
    // channel's failure.
    int Serve();
    // One request and its reply; false when the channel is closed or failed
    // (`failure` says which: 0 for a plain close).
    bool ServeOne(int& failure);

private:
    HelperReply Carry(const HelperRequest& request, int& passed);
    bool Reply(const HelperReply& reply, int descriptor, int& failure);

    const int channel;
    System system;
    bool socketsOpened = false;
    std::map<int, std::chrono::steady_clock::time_point> lastTrigger;
};

}  // namespace trawlet
