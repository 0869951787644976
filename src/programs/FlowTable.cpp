/*
 * An open-addressed, linearly probed hash table from flow keys to owner pairs, read without locks.
 * Each slot holds the key in two words, a value and a sequence counter that Store makes odd while
 * it rewrites the slot; Lookup retries until it sees an even counter unchanged across its reads.
 * InsertPending, Resolve and Remove find slots through FindSlot and write through Store, and
 * Remove shifts later entries back instead of leaving markers, so an empty slot always ends a
 * probe run. A value of 0 means pending; otherwise its high and low halves are the two owners.
 */
#include "programs/FlowTable.h"

#include <bit>
#include <vector>

namespace trawlet {

namespace {

// A reader walks at most this far from a key's home slot; a longer run only
// makes it answer "absent".
constexpr std::size_t kLongestProbe = 64;
// How many times a reader retries one slot whose counter is odd or changes under it before
// answering "absent".
constexpr int kLongestWait = 256;

// The key in two words; bit 63 of the second marks a used slot.
std::uint64_t High(const FlowKey& key)
{
    return std::uint64_t{key.addressA} << 32 | key.addressB;
}

std::uint64_t Low(const FlowKey& key)
{
    // Bit 63 makes a real key's low word nonzero, so a low word of 0 can mark an empty slot; the
    // ports take bits 24–39 and 8–23, the protocol bits 0–7.
    return std::uint64_t{1} << 63 | std::uint64_t{key.portA} << 24 | std::uint64_t{key.portB} << 8 | key.protocol;
}

FlowKey KeyOf(std::uint64_t high, std::uint64_t low)
{
    FlowKey key;
    key.addressA = static_cast<std::uint32_t>(high >> 32);
    key.addressB = static_cast<std::uint32_t>(high);
    key.portA = static_cast<std::uint16_t>(low >> 24);
    key.portB = static_cast<std::uint16_t>(low >> 8);
    key.protocol = static_cast<std::uint8_t>(low);
    return key;
}

FlowLookup LookupOf(std::uint64_t value)
{
    // Only 0 reads as pending, so owners a = 0 and b = 0 stored by Resolve also read back as
    // pending.
    if (value == 0)
        return {FlowState::Pending, {}};
    return {FlowState::Resolved, {static_cast<ProgramId>(value >> 32), static_cast<ProgramId>(value)}};
}

}  // namespace

// Capacity is `count` rounded up to a power of two, at least 16, so `& mask` replaces a modulo;
// `limit` is three quarters of it. For example, count 100 gives 128 slots, mask 127 and limit 96.
FlowTable::FlowTable(std::size_t count)
    : mask(std::bit_ceil(count < 16 ? std::size_t{16} : count) - 1), limit((mask + 1) / 4 * 3),
      cells(std::make_unique<Slot[]>(mask + 1))
{
}

std::size_t FlowTable::HomeOf(std::uint64_t high, std::uint64_t low) const
{
    std::uint64_t h = (high ^ (low * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    return static_cast<std::size_t>(h) & mask;
}

FlowLookup FlowTable::Lookup(const FlowKey& key) const
{
    const std::uint64_t high = High(key);
    const std::uint64_t low = Low(key);
    std::size_t at = HomeOf(high, low);
    for (std::size_t probe = 0; probe < kLongestProbe; ++probe, at = (at + 1) & mask) {
        Slot& slot = cells[at];
        for (int attempt = 0;; ++attempt) {
            // A writer stopped in the middle of a slot (preempted) makes the
            // reader give up rather than wait for it.
            if (attempt == kLongestWait)
                return {};
            const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
            // Odd counter: a Store is mid-write, so the slot is read again.
            if (before & 1U)
                continue;
            const std::uint64_t slotHigh = slot.high.load(std::memory_order_relaxed);
            const std::uint64_t slotLow = slot.low.load(std::memory_order_relaxed);
            const std::uint64_t value = slot.value.load(std::memory_order_relaxed);
            // Keeps the three data loads before the counter is rechecked; an even counter that has
            // not changed proves they all came from one finished Store.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.sequence.load(std::memory_order_relaxed) != before)
                continue;
            // An empty slot ends the run, so the key is absent.
            if (slotLow == 0)
                return {};
            // Another key: leave the retry loop and probe the next slot.
            if (slotHigh != high || slotLow != low)
                break;
            // Marked once, not on every packet: the line stays shared.
            if (slot.used.load(std::memory_order_relaxed) == 0)
                slot.used.store(1, std::memory_order_relaxed);
            return LookupOf(value);
        }
    }
    return {};
}

void FlowTable::Store(Slot& slot, std::uint64_t high, std::uint64_t low, std::uint64_t value)
{
    // The counter goes odd before the data is written and even after, for example 4, then 5, then
    // 6; the final release store publishes the data along with the even value.
    const std::uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.high.store(high, std::memory_order_relaxed);
    slot.low.store(low, std::memory_order_relaxed);
    slot.value.store(value, std::memory_order_relaxed);
    slot.sequence.store(sequence + 2, std::memory_order_release);
}

std::size_t FlowTable::FindSlot(std::uint64_t high, std::uint64_t low) const
{
    std::size_t at = HomeOf(high, low);
    // Returns mask + 1 as "not found", which every caller tests with `> mask` or `<= mask`.
    for (std::size_t probe = 0; probe <= mask; ++probe, at = (at + 1) & mask) {
        const Slot& slot = cells[at];
        const std::uint64_t slotLow = slot.low.load(std::memory_order_relaxed);
        if (slotLow == 0)
            return mask + 1;
        if (slotLow == low && slot.high.load(std::memory_order_relaxed) == high)
            return at;
    }
    return mask + 1;
}

bool FlowTable::InsertPending(const FlowKey& key)
{
    const std::uint64_t high = High(key);
    const std::uint64_t low = Low(key);
    // Keeping size below three quarters of capacity leaves empty slots, so every probe loop finds
    // one; a key already present is refused.
    if (size >= limit || FindSlot(high, low) <= mask)
        return false;
    std::size_t at = HomeOf(high, low);
    // Takes the first empty slot of the run, which may lie beyond the 64 slots Lookup walks.
    while (cells[at].low.load(std::memory_order_relaxed) != 0)
        at = (at + 1) & mask;
    // A new entry starts unused; the first Lookup that finds it marks it.
    cells[at].used.store(0, std::memory_order_relaxed);
    Store(cells[at], high, low, 0);
    ++size;
    return true;
}

bool FlowTable::Resolve(const FlowKey& key, FlowOwners owners)
{
    const std::uint64_t high = High(key);
    const std::uint64_t low = Low(key);
    const std::size_t at = FindSlot(high, low);
    if (at > mask)
        return false;
    // Only the value changes: owners.a goes in the high 32 bits and owners.b in the low 32.
    Store(cells[at], high, low, std::uint64_t{owners.a} << 32 | owners.b);
    return true;
}

bool FlowTable::Remove(const FlowKey& key)
{
    std::size_t hole = FindSlot(High(key), Low(key));
    if (hole > mask)
        return false;
    // Close the gap by moving back each later entry of the run that may
    // live in it, so that no reader's walk ever stops short of a key.
    for (std::size_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
        Slot& slot = cells[next];
        const std::uint64_t low = slot.low.load(std::memory_order_relaxed);
        if (low == 0)
            break;
        const std::uint64_t high = slot.high.load(std::memory_order_relaxed);
        const std::size_t home = HomeOf(high, low);
        // The entry may move back only if the hole lies between its home and its slot, with
        // distances taken around the ring. With mask 15, hole 3 and next 5: home 4 gives 1 ≥ 2,
        // false, so it stays; home 2 gives 3 ≥ 2, so it moves.
        const bool mayMove = ((next - home) & mask) >= ((next - hole) & mask);
        if (!mayMove)
            continue;
        cells[hole].used.store(slot.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // The moved entry keeps its used flag and value; its old slot becomes the new hole.
        Store(cells[hole], high, low, slot.value.load(std::memory_order_relaxed));
        hole = next;
    }
    // Only the last hole of the shifted run is emptied, which keeps every remaining run
    // contiguous.
    Store(cells[hole], 0, 0, 0);
    --size;
    return true;
}

void FlowTable::Visit(const std::function<void(const FlowKey&, const FlowLookup&, bool)>& visit)
{
    // Collected first: the visitor may remove entries, which moves others.
    struct Entry {
        std::uint64_t high, low, value;
        bool used;
    };
    std::vector<Entry> entries;
    entries.reserve(size);
    for (std::size_t at = 0; at <= mask; ++at) {
        Slot& slot = cells[at];
        const std::uint64_t low = slot.low.load(std::memory_order_relaxed);
        if (low == 0)
            continue;
        // The exchange reads the flag and clears it, so each visit reports whether the flow was
        // looked up since the previous visit or since it was inserted.
        const bool used = slot.used.exchange(0, std::memory_order_relaxed) != 0;
        entries.push_back(
            {slot.high.load(std::memory_order_relaxed), low, slot.value.load(std::memory_order_relaxed), used});
    }
    // The visitor sees the snapshot, so removals it makes cannot make the walk skip or repeat an
    // entry.
    for (const auto& entry : entries)
        visit(KeyOf(entry.high, entry.low), LookupOf(entry.value), entry.used);
}

}  // namespace trawlet
