#pragma once

// The program behind each flow, read by the receive threads without a lock
// and without allocating: a fixed table with open addressing in which every
// slot is guarded by its own sequence counter. One thread (the resolver)
// writes; a reader that meets a slot being written reads it again, and one
// that finds the key absent (or loses a race with a move) says so, which
// only costs a redundant request to the resolver.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "programs/FlowKey.h"
#include "programs/ProgramDirectory.h"

namespace trawlet {

enum class FlowState : std::uint8_t { Absent, Pending, Resolved };

// The owners of both ends: kProgramNone where no local socket has that end.
struct FlowOwners {
    ProgramId a = kProgramPending;
    ProgramId b = kProgramPending;

    friend bool operator==(const FlowOwners&, const FlowOwners&) = default;
};

struct FlowLookup {
    FlowState state = FlowState::Absent;
    FlowOwners owners;
};

class FlowTable final {
public:
    // `count` slots, rounded up to a power of two; at most three quarters of
    // them are ever filled.
    explicit FlowTable(std::size_t count = std::size_t{1} << 16);

    // Any thread, any time.
    FlowLookup Lookup(const FlowKey& key) const;

    // The writer's side: one thread only.
    // Adds the key as pending; false when it is there already or the table
    // is full.
    bool InsertPending(const FlowKey& key);
    // Publishes the owners of a present key; false when it is absent.
    bool Resolve(const FlowKey& key, FlowOwners owners);
    bool Remove(const FlowKey& key);
    // Every present key with its state and whether a reader found it since
    // the last visit (which clears that mark).
    void Visit(const std::function<void(const FlowKey&, const FlowLookup&, bool used)>& visit);

    std::size_t Size() const { return size; }
    std::size_t Capacity() const { return limit; }

private:
    struct Slot {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<std::uint8_t> used{0};
        std::atomic<std::uint64_t> high{0};  // 0: empty
        std::atomic<std::uint64_t> low{0};
        std::atomic<std::uint64_t> value{0};  // 0: pending, else owners a << 32 | b
    };

    std::size_t HomeOf(std::uint64_t high, std::uint64_t low) const;
    std::size_t FindSlot(std::uint64_t high, std::uint64_t low) const;  // writer: index or mask + 1
    void Store(Slot& slot, std::uint64_t high, std::uint64_t low, std::uint64_t value);

    std::size_t mask;
    std::size_t limit;
    std::size_t size = 0;
    std::unique_ptr<Slot[]> cells;
};

}  // namespace trawlet
