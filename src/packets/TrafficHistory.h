#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/ReceivedDatagram.h"

namespace trawlet {

enum class TrafficDirection : std::uint8_t { In, Out };
enum class TrafficProtocol : std::uint8_t { Tcp, Udp, Other };

// What passed in one span of time, by direction and protocol.
struct TrafficCounts {
    static constexpr std::size_t kKinds = 6;

    static constexpr std::size_t Kind(TrafficDirection direction, TrafficProtocol protocol)
    {
        return static_cast<std::size_t>(direction) * 3 + static_cast<std::size_t>(protocol);
    }
    std::uint64_t Packets(TrafficDirection d, TrafficProtocol p) const { return packets[Kind(d, p)]; }
    std::uint64_t Bytes(TrafficDirection d, TrafficProtocol p) const { return bytes[Kind(d, p)]; }
    std::uint64_t AllPackets() const;
    std::uint64_t AllBytes() const;
    TrafficCounts& operator+=(const TrafficCounts& other);
    bool operator==(const TrafficCounts&) const = default;

    std::array<std::uint64_t, kKinds> packets{};
    std::array<std::uint64_t, kKinds> bytes{};
};

// Every datagram the intake saw, accepted by the rules or not, counted per
// second: in or out of this machine's addresses, TCP, UDP or other, packets
// and bytes. The receive threads count with relaxed atomics into the current
// second's slot, without a lock or an allocation; the window thread reads the
// finished seconds whenever it likes. The ring cover a little more than ten
// minutes, so whatever opens a picture of them later sees the history.
//
// Seconds come from a steady clock. Should the clock ever go back, counting
// goes on in the newest second and the history's own time is moved on to
// meet it, so nothing counted is lost or rewritten; a leap forward leaves the
// seconds in between empty.
class TrafficHistory final {
public:
    static constexpr int kSeconds = 60;     // at 1 s
    static constexpr int kTenSeconds = 60;  // at 10 s: ten minutes
    static constexpr int kAddresses = 32;   // local addresses told apart; 127/8 always is local

    // Whole seconds of a steady clock.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SteadySeconds();

    explicit TrafficHistory(Clock clock = SteadySeconds);
    ~TrafficHistory();
    TrafficHistory(const TrafficHistory&) = delete;
    TrafficHistory& operator=(const TrafficHistory&) = delete;

    // The machine's own IPv4 addresses as the document has them ("a.b.c.d "
    // each), which tell in from out; any thread, at any time.
    void SetLocalAddresses(const std::string& addresses);

    // One datagram, on a receive thread: its IPv4 header says the direction
    // and protocol, its total length the bytes (the count when that is 0 or
    // past the count, as for offload super-packets and padded frames).
    void Count(const ReceivedDatagram& datagram) noexcept;

    struct View {
        std::int64_t newestSecond = 0;  // the last finished second, on the history's clock
        // Oldest first, the last one `newestSecond`.
        std::array<TrafficCounts, kSeconds> seconds;
        // Oldest first, aligned on whole tens of seconds; the last one holds
        // the finished seconds of the ten under way (`lastTenSpan` of them).
        std::array<TrafficCounts, kTenSeconds> tenSeconds;
        int lastTenSpan = 10;
    };
    // The finished seconds, on the window thread (or any one reader).
    View Read() const;

private:
    struct Slot;

    std::int64_t MeetSecond(std::int64_t second, std::int64_t shiftNow, std::int64_t target) const;
    bool IsLocal(std::uint32_t address) const;
    void Open(std::int64_t from, std::int64_t to);
    TrafficCounts ReadSecond(std::int64_t second) const;

    Clock clock;
    std::unique_ptr<Slot[]> ring;
    std::atomic<std::int64_t> newest;
    mutable std::atomic<std::int64_t> shift{0};  // added to the clock's reading
    std::array<std::atomic<std::uint32_t>, kAddresses> local{};
    std::atomic<int> localCount{0};
};

}  // namespace trawlet
