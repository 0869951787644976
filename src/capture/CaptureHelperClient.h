#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "capture/CaptureHelperProtocol.h"

namespace trawlet {

// The window's side of the capture helper: starts `trawlet-capture` on first
// use, with one end of a socket pair as its descriptor 3 and nothing else,
// and asks it for capture and scan triggers. Safe to use from several
// threads; requests are answered one at a time.
//
// Every request has a deadline. A helper that misses it, or whose channel
// ends, is killed and reaped and its channel thrown away (a late reply is
// never read as the next answer); the loss is told once to the notice
// callback, and the next request starts a new helper.
class CaptureHelperClient final {
public:
    using Notice = std::function<void(const std::string& text)>;
    static constexpr std::chrono::milliseconds kDeadline{3000};

    // `program`: the helper's absolute path.
    explicit CaptureHelperClient(std::string program, std::chrono::milliseconds deadline = kDeadline);
    // Over a channel already connected to a helper (tests); not started again.
    explicit CaptureHelperClient(int channel);
    ~CaptureHelperClient();
    CaptureHelperClient(const CaptureHelperClient&) = delete;
    CaptureHelperClient& operator=(const CaptureHelperClient&) = delete;

    // Called with a line that says what happened when a helper is lost;
    // on whichever thread asked. Set before the first request.
    void SetNotice(Notice notice) { this->notice = std::move(notice); }

    // Starts the helper's one capture: the read end of a pipe the helper
    // streams into (see CaptureStream.h), or -1 with an errno in `error`.
    // `helper` names the helper that streams, for Abandon.
    int StartCapture(bool receiveAll, int& error, std::uint64_t& helper);
    // The capture's kernel counts since the last read: 0 or an errno.
    int ReadStatistics(std::uint32_t& packets, std::uint32_t& drops);
    // Asks the helper to hand over what it holds and end the stream.
    int FinishCapture();
    // 0 or an errno; a trigger less than a second after the last counts as busy.
    int TriggerScan(int ifindex);
    // The stream of helper `helper` ended without being asked to (then
    // how the helper ended is told too), or did not end in time: that
    // helper is killed and reaped, if it is still the current one, and the
    // loss told once with `what`.
    void Abandon(std::uint64_t helper, const std::string& what, bool endedByItself);

    // The helper's process id once started, else -1.
    pid_t HelperProcess() const { return child; }

    // One request as it stands. A helper that cannot be started, or is lost,
    // answers Failed with the errno. `passing`: a descriptor to send along.
    HelperReply Ask(const HelperRequest& request, int passing = -1);
    // Sends raw bytes as one request record (tests of the helper's checks).
    HelperReply AskRaw(const std::vector<std::uint8_t>& record, int passing = -1);

private:
    int EnsureStarted();
    void Stop();
    // Kills and reaps the helper, throws the channel away, tells `why` once,
    // with how the helper ended when `sayHow`.
    void Lose(const std::string& why, bool sayHow = true);

    std::mutex lock;
    const std::string program;
    const std::chrono::milliseconds deadline;
    Notice notice;
    int channel = -1;
    std::atomic<pid_t> child{-1};  // read without the lock (HelperProcess)
    std::uint64_t generation = 0;  // counts helpers started
    int startFailure = 0;          // remembered: a missing helper is not looked for again every second
};

// Where the helper lives: beside the program, or in the installed libexec
// folder next to its bin folder; never looked up through PATH.
std::string CaptureHelperPath();

}  // namespace trawlet
