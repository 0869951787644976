#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace trawlet {

// The capturer's half of capture: one packet socket for every interface,
// its filter locked, a memory-mapped receive ring of a fixed size, and a
// thread that writes each block the kernel retires, whole, to a stream (a
// pipe to the window; see CaptureStream.h). The stream is the only thing
// that leaves: whoever reads it can neither send on the socket nor resize
// its ring. When the reader falls behind, writing waits and the ring stops
// being read: the kernel then drops and counts, nothing here grows.
class CaptureRing final {
public:
    // 128 blocks of 128 KiB: 16 MiB. Below some 20,000 packets a second a
    // block is handed over by its timeout rather than full, so the ring holds
    // 128 x 33 ms of traffic; faster floods fill blocks first, and 16 MiB
    // still holds some 130,000 small packets.
    static constexpr std::uint32_t kBlockSize = 128u << 10;
    static constexpr std::uint32_t kBlockCount = 128;
    // A block is handed over when full or after this long: about a display
    // frame, so a trickle wakes the reader no oftener than it is shown.
    static constexpr std::uint32_t kBlockTimeoutMs = 33;

    CaptureRing() = default;
    ~CaptureRing();
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Opens, maps and binds the socket and starts the thread writing to
    // `stream`, which is taken over (closed on failure too). `receiveAll`
    // asks promiscuous membership of every interface holding an IPv4
    // address. 0, or the errno of the step that failed.
    int Start(int stream, bool receiveAll);
    // Ends capture in order, without waiting: what arrives for another two
    // block timeouts is still taken, every retired block is written, the
    // End record follows and the stream is closed.
    void Finish();
    // Ends at once (the stream may stop mid-record); waits for the thread.
    void Stop();

    // The kernel's counts since the last read.
    bool ReadStatistics(std::uint32_t& packets, std::uint32_t& drops) const;
    bool Started() const { return socket >= 0; }

    // The ring's size in bytes, whatever the interface count.
    static constexpr std::size_t RingBytes() { return std::size_t{kBlockSize} * kBlockCount; }

private:
    enum class State { Running, Finishing, Stopping };

    void Run();
    // False when the reader has gone or Stop wants the thread out.
    bool Write(const void* bytes, std::size_t count);
    void EndStream();
    void Wake() const;
    // Writes the block at `current` and gives it back: false when the
    // reader has gone or Stop wants the thread out.
    bool HandOver();
    // The packets in the block the kernel is filling now.
    std::uint32_t InActiveBlock() const;
    void Release();

    int socket = -1;
    int stream = -1;
    int wake = -1;  // eventfd: Finish and Stop
    std::uint8_t* ring = nullptr;
    std::uint32_t current = 0;
    std::uint64_t handedSequence = 0;  // of the last block handed over; the kernel's first is 1
    std::atomic<State> state{State::Running};
    std::atomic<std::int64_t> finishAtNs{0};
    std::thread reader;
};

}  // namespace trawlet
