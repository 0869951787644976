#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/CaptureRing.h"

namespace trawlet {

class CaptureHelperClient;

// Where the listener's stream of ring blocks comes from: the capture helper,
// or (tests, benchmarks, a process that holds CAP_NET_RAW itself) a ring of
// this process's own. Every call may come from any thread.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // Starts capture: the read end of the stream, or -1 with an errno in `error`.
    virtual int Open(bool receiveAll, int& error) = 0;
    // The kernel's counts since the last read: 0 or an errno.
    virtual int ReadStatistics(std::uint32_t& packets, std::uint32_t& drops) = 0;
    // Asks for what the ring holds to be handed over and the stream ended.
    virtual void Finish() = 0;
    // The stream ended unasked (`endedByItself`: its feeder is gone), or
    // did not end in time: whatever feeds it is given up (`what` says
    // which, for the user).
    virtual void Abandon(const std::string& what, bool endedByItself) = 0;
};

// Capture through trawlet-capture.
class HelperCaptureSource final : public CaptureSource {
public:
    explicit HelperCaptureSource(std::shared_ptr<CaptureHelperClient> helper);

    int Open(bool receiveAll, int& error) override;
    int ReadStatistics(std::uint32_t& packets, std::uint32_t& drops) override;
    void Finish() override;
    void Abandon(const std::string& what, bool endedByItself) override;

private:
    const std::shared_ptr<CaptureHelperClient> helper;
    // The helper of the last Open: written by whichever thread opened, read
    // by whichever gives it up.
    std::atomic<std::uint64_t> streaming{0};
};

// Capture in this process, which then needs CAP_NET_RAW.
class LocalCaptureSource final : public CaptureSource {
public:
    int Open(bool receiveAll, int& error) override;
    int ReadStatistics(std::uint32_t& packets, std::uint32_t& drops) override;
    void Finish() override;
    void Abandon(const std::string& what, bool endedByItself) override;

private:
    CaptureRing ring;
};

}  // namespace trawlet
