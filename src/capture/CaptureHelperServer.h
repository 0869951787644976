#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "capture/CaptureHelperProtocol.h"

namespace trawlet {

// The capture helper's side of the socket pair: reads one request at a time,
// checks it, carries it out through `System` and replies. Single-threaded
// (capture itself streams on a thread of the capturer's); the helper program
// runs one of these until the window goes away.
//
// What a caller can have done is exactly: one capture of this machine's IPv4
// traffic streamed into a pipe of its own, the counts of that capture, and
// Wi-Fi scan triggers at most once a second per interface. No descriptor of
// the helper's ever leaves it.
class CaptureHelperServer final {
public:
    // What the helper does for the window, replaceable in tests.
    struct System {
        // Starts capture into `stream` (a pipe's write end, taken over):
        // 0 or an errno.
        std::function<int(int stream, bool receiveAll)> startCapture;
        std::function<int(std::uint32_t& packets, std::uint32_t& drops)> readStatistics;
        std::function<void()> finishCapture;
        std::function<bool(int ifindex)> isWireless;
        // Sends the scan trigger: 0 or an errno.
        std::function<int(int ifindex)> triggerScan;
        // Gives up CAP_NET_RAW for good, once the capture socket is made:
        // 0 or an errno.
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
    HelperReply Carry(const HelperRequest& request, std::vector<int>& passedIn);
    HelperReply StartCapture(const HelperRequest& request, std::vector<int>& passedIn);
    bool Reply(const HelperReply& reply, int& failure);

    const int channel;
    System system;
    bool capturing = false;
    std::map<int, std::chrono::steady_clock::time_point> lastTrigger;
};

// Whether `fd` is the write end of a pipe (and nothing else: no file, no
// socket, no device), the one kind of descriptor a start may carry.
bool IsPipeWriteEnd(int fd);

}  // namespace trawlet
