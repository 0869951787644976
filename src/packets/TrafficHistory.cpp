#include "packets/TrafficHistory.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <sstream>
#include <thread>

namespace trawlet {
namespace {

constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::size_t kIpHeaderBytes = 20;

// Ten minutes at 1 s, the ten under way, the second being counted and the one
// made ready behind it, with room to spare.
constexpr std::int64_t kSlots = 640;
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kRecycling = kNone + 1;
// How often a count waits for another thread readying its slot before it
// counts anyway.
constexpr int kReadyTries = 1000;

std::uint32_t Read32(const std::uint8_t* bytes)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;  // network order, as inet_pton writes it
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t by)
{
    const std::int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

}  // namespace

std::uint64_t TrafficCounts::AllPackets() const
{
    std::uint64_t sum = 0;
    for (const std::uint64_t value : packets)
        sum += value;
    return sum;
}

std::uint64_t TrafficCounts::AllBytes() const
{
    std::uint64_t sum = 0;
    for (const std::uint64_t value : bytes)
        sum += value;
    return sum;
}

TrafficCounts& TrafficCounts::operator+=(const TrafficCounts& other)
{
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        packets[kind] += other.packets[kind];
        bytes[kind] += other.bytes[kind];
    }
    return *this;
}

// One second's counts. Its second is written last when the slot is made
// ready, so a reader that sees the same second before and after reading the
// counts has read that second's.
struct TrafficHistory::Slot {
    std::atomic<std::int64_t> second{kNone};
    std::array<std::atomic<std::uint64_t>, TrafficCounts::kKinds> packets{};
    std::array<std::atomic<std::uint64_t>, TrafficCounts::kKinds> bytes{};
};

std::int64_t TrafficHistory::SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TrafficHistory::TrafficHistory(Clock clock)
    : clock(std::move(clock)), ring(std::make_unique<Slot[]>(kSlots)), newest(kNone)
{
}

TrafficHistory::~TrafficHistory() = default;

void TrafficHistory::SetLocalAddresses(const std::string& addresses)
{
    std::istringstream list(addresses);
    int count = 0;
    localCount.store(0, std::memory_order_relaxed);
    for (std::string text; count < kAddresses && list >> text;) {
        std::uint32_t address = 0;
        if (inet_pton(AF_INET, text.c_str(), &address) == 1)
            local[static_cast<std::size_t>(count++)].store(address, std::memory_order_relaxed);
    }
    localCount.store(count, std::memory_order_release);
}

bool TrafficHistory::IsLocal(std::uint32_t address) const
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
    if (bytes[0] == 127)
        return true;
    const int count = localCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (local[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) == address)
            return true;
    }
    return false;
}

// The clock went back: the history's time is moved on to `target` (a
// reading a moment late on another thread is left as it is).
std::int64_t TrafficHistory::MeetSecond(std::int64_t second, std::int64_t shiftNow, std::int64_t target) const
{
    std::int64_t expected = shiftNow;
    if (target - second > 1)
        shift.compare_exchange_strong(expected, shiftNow + (target - second), std::memory_order_relaxed);
    return target;
}

void TrafficHistory::Count(const ReceivedDatagram& datagram) noexcept
{
    if (datagram.count <= 0)
        return;
    std::array<std::uint8_t, kIpHeaderBytes> header{};
    std::memcpy(header.data(), datagram.buffer.data(), std::min(datagram.buffer.size(), header.size()));
    const auto totalLength = static_cast<std::int32_t>(header[2] << 8 | header[3]);
    const std::int32_t length = totalLength != 0 && totalLength < datagram.count ? totalLength : datagram.count;
    const std::uint32_t source = Read32(header.data() + 12);
    const std::uint32_t destination = Read32(header.data() + 16);
    const TrafficDirection direction =
        IsLocal(source) && !IsLocal(destination) ? TrafficDirection::Out : TrafficDirection::In;
    const TrafficProtocol protocol = header[9] == kProtocolTcp   ? TrafficProtocol::Tcp
                                     : header[9] == kProtocolUdp ? TrafficProtocol::Udp
                                                                 : TrafficProtocol::Other;

    const std::int64_t shiftNow = shift.load(std::memory_order_relaxed);
    std::int64_t second = clock() + shiftNow;
    std::int64_t last = newest.load(std::memory_order_acquire);
    if (second > last) {
        // Ready before it is the newest: nobody counts in a slot being emptied.
        Open(last, second);
        while (last < second && !newest.compare_exchange_weak(last, second, std::memory_order_acq_rel)) {
        }
        if (last > second)
            second = last;  // another thread has moved on further
    } else if (second < last) {
        second = MeetSecond(second, shiftNow, last);  // and counts in the newest second
    }
    Slot& slot = ring[static_cast<std::size_t>(((second % kSlots) + kSlots) % kSlots)];
    // Another thread may be readying this second's slot right now: wait for
    // it (a few stores), or ready it here if nobody has.
    for (int tries = 0; slot.second.load(std::memory_order_acquire) != second && tries < kReadyTries; ++tries) {
        if (slot.second.load(std::memory_order_relaxed) != kRecycling)
            Open(second - 1, second);
        else
            std::this_thread::yield();
    }
    const std::size_t kind = TrafficCounts::Kind(direction, protocol);
    slot.packets[kind].fetch_add(1, std::memory_order_relaxed);
    slot.bytes[kind].fetch_add(static_cast<std::uint64_t>(length), std::memory_order_relaxed);
}

// Makes the slots of the seconds after `from` up to `to`, and the one after
// `to`, ready for counting, before `to` is published as the newest second:
// the second being entered was normally made ready a second ago, and a slot
// is emptied by the one thread that claimed it, before anyone counts in it.
void TrafficHistory::Open(std::int64_t from, std::int64_t to)
{
    std::int64_t first = from == kNone || to - from > kSlots ? to - kSlots + 2 : from + 1;
    for (std::int64_t second = first; second <= to + 1; ++second) {
        Slot& slot = ring[static_cast<std::size_t>(((second % kSlots) + kSlots) % kSlots)];
        std::int64_t seen = slot.second.load(std::memory_order_acquire);
        // Ready already, or being readied by another thread; else this one
        // claims it, so that exactly one thread empties it.
        if (seen == second || seen == kRecycling ||
            !slot.second.compare_exchange_strong(seen, kRecycling, std::memory_order_acq_rel))
            continue;
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t kind = 0; kind < TrafficCounts::kKinds; ++kind) {
            slot.packets[kind].store(0, std::memory_order_relaxed);
            slot.bytes[kind].store(0, std::memory_order_relaxed);
        }
        slot.second.store(second, std::memory_order_release);
    }
}

TrafficCounts TrafficHistory::ReadSecond(std::int64_t second) const
{
    const Slot& slot = ring[static_cast<std::size_t>(((second % kSlots) + kSlots) % kSlots)];
    TrafficCounts counts;
    if (slot.second.load(std::memory_order_acquire) != second)
        return counts;
    for (std::size_t kind = 0; kind < TrafficCounts::kKinds; ++kind) {
        counts.packets[kind] = slot.packets[kind].load(std::memory_order_relaxed);
        counts.bytes[kind] = slot.bytes[kind].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.second.load(std::memory_order_relaxed) != second)
        return {};  // emptied for a later second meanwhile: long gone from the view
    return counts;
}

TrafficHistory::View TrafficHistory::Read() const
{
    View view;
    const std::int64_t last = newest.load(std::memory_order_acquire);
    const std::int64_t shiftNow = shift.load(std::memory_order_relaxed);
    std::int64_t now = clock() + shiftNow;
    if (last != kNone && now < last)
        now = MeetSecond(now, shiftNow, last + 1);  // the newest second was over when the clock went back
    view.newestSecond = now - 1;
    for (int i = 0; i < kSeconds; ++i)
        view.seconds[static_cast<std::size_t>(i)] = ReadSecond(view.newestSecond - (kSeconds - 1) + i);
    const std::int64_t lastTen = FloorDiv(view.newestSecond, 10);
    view.lastTenSpan = static_cast<int>(view.newestSecond - lastTen * 10 + 1);
    for (int i = 0; i < kTenSeconds; ++i) {
        const std::int64_t start = (lastTen - (kTenSeconds - 1) + i) * 10;
        TrafficCounts sum;
        for (std::int64_t second = start; second < start + 10 && second <= view.newestSecond; ++second)
            sum += ReadSecond(second);
        view.tenSeconds[static_cast<std::size_t>(i)] = sum;
    }
    return view;
}

}  // namespace trawlet
