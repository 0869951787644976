#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "capture/CaptureHelperProtocol.h"

namespace trawlet {

// The window's side of the capture helper: starts `trawlet-capture` on first
// use, with one end of a socket pair as its descriptor 3 and nothing else, and
// asks it for packet sockets and scan triggers. Safe to use from several
// threads; requests are answered one at a time.
class CaptureHelperClient final {
public:
    // `program`: the helper's absolute path.
    explicit CaptureHelperClient(std::string program);
    // Over a channel already connected to a helper (tests); not started again.
    explicit CaptureHelperClient(int channel);
    ~CaptureHelperClient();
    CaptureHelperClient(const CaptureHelperClient&) = delete;
    CaptureHelperClient& operator=(const CaptureHelperClient&) = delete;

    // A packet socket for the interface: the descriptor, or -1 with an errno in `error`.
    int OpenPacketSocket(int ifindex, int& error);
    // 0 or an errno; a trigger less than a second after the last counts as busy.
    int TriggerScan(int ifindex);
    // No more packet sockets will be asked for.
    void SocketsOpened();

    // The helper's process id once started, else -1.
    pid_t HelperProcess() const { return child; }

    // One request as it stands; the passed descriptor (or -1) in `descriptor`.
    // A helper that cannot be started or has gone answers Failed with the errno.
    HelperReply Ask(const HelperRequest& request, int& descriptor);
    // Sends raw bytes as one request record (tests of the helper's checks).
    HelperReply AskRaw(const std::vector<std::uint8_t>& record, int& descriptor);

private:
    int EnsureStarted();
    void Stop();

    std::mutex lock;
    const std::string program;
    int channel = -1;
    pid_t child = -1;
    int startFailure = 0;  // remembered: a missing helper is not looked for again every second
};

// Where the helper lives: beside the program, or in the installed libexec
// folder next to its bin folder; never looked up through PATH.
std::string CaptureHelperPath();

}  // namespace trawlet
