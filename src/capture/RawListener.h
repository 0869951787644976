#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/CaptureSource.h"
#include "capture/ReceivedDatagram.h"
#include "capture/WorkerThread.h"

namespace trawlet {

// Captures the IPv4 traffic of every interface of this machine (those that
// come later too) on a thread of its own: reads the stream of ring blocks
// its source writes and hands every datagram in them, in the order the
// kernel took them, to the packet callback.
//
// When the stream ends unasked (the capture helper died or was killed),
// the source is told, the notice says so, and capture starts again from a
// new helper a second later, for as long as the listener runs.
class RawListener final : public WorkerThread {
public:
    // Called on the listener's thread for every datagram, its bytes read
    // where the stream put them (see ReceivedDatagram).
    using PacketCallback = std::function<void(const ReceivedDatagram& datagram)>;
    // Called on the listener's thread after the datagrams of one ring block:
    // what was gathered from them can be handed on together.
    using BlockCallback = std::function<void()>;
    // A line for the user (stderr, the window), on the listener's thread.
    using Notice = std::function<void(const std::string& text)>;

    // The most bytes of one datagram handed on: any IPv4 datagram; of an
    // offload super-packet, its first bytes.
    static constexpr std::int32_t kBufferSize = 65535;
    // How long Stop lets the callback take what the stream still holds;
    // the rest is then counted as dropped, and a source whose stream has
    // not ended after as long again is given up.
    static constexpr std::chrono::milliseconds kFinishDeadline{3000};
    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    RawListener(PacketCallback packetCallback, std::shared_ptr<CaptureSource> source, Notice notice = {},
                BlockCallback blockDone = {});
    ~RawListener() override;

    // True when capture started and the receive thread runs; also when the
    // source lost its helper on the way (that is told, and capture comes
    // back as soon as a helper answers). After false, GetErrorText says why.
    [[nodiscard]] bool Start(bool receiveAll = true);
    // Takes what the ring and the stream still hold (or counts it), then
    // ends; after it returns the callback is not called any more.
    void Stop();

    std::string GetErrorText() const;
    // The errno behind the last failed Start, or 0.
    int GetErrorCode() const { return errorCode; }
    bool IsOpen() const { return stream.load() >= 0; }
    // The kernel's drops since capture started, as last counted, and those
    // left in the ring when capture ended; asks the receive thread for a
    // fresh count, so a caller that asks once a second sees it a second on.
    std::uint64_t KernelDrops();

protected:
    void Run() override;
    void Interrupt() override;

private:
    enum class Read { Done, Idle, End, Interrupted };

    Read ReadFull(void* bytes, std::size_t count, bool atRecordStart);
    void Deliver(std::span<const std::uint8_t> block);
    void TakeStatistics();
    bool Reopen();
    void Ended();

    const PacketCallback packetCallback;
    const BlockCallback blockDone;
    const std::shared_ptr<CaptureSource> source;
    const Notice notice;
    bool receiveAll = true;
    std::atomic<int> stream{-1};
    int wake = -1;
    std::atomic<bool> finishing{false};
    std::atomic<bool> countOnly{false};  // at the end, past the deadline: counted, not delivered
    std::atomic<bool> statisticsWanted{false};
    std::atomic<std::uint64_t> drops{0};
    std::mutex endLock;
    std::condition_variable ended;
    bool runEnded = false;
    std::string errorText;
    int errorCode = 0;
    std::uint64_t notTaken = 0;  // at the end: left in the ring, or past the deadline
};

}  // namespace trawlet
