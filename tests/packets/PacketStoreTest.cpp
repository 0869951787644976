#include "packets/PacketStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/OwnedBytes.h"

namespace trawlet {
namespace {

// What the store told its observer: a packet's id, or -1 for an eviction.
struct Observed final : PacketStoreObserver {
    void PacketAdded(const CapturedPacket& packet, std::uint64_t) override
    {
        std::lock_guard guard(lock);
        events.push_back(packet.payloadLength);
    }
    void OldestEvicted(std::uint64_t) override
    {
        std::lock_guard guard(lock);
        events.push_back(-1);
    }

    std::mutex lock;
    std::vector<long> events;
};

// A packet whose payloadLength doubles as its id.
CapturedPacket Packet(std::int32_t id)
{
    CapturedPacket p;
    p.ip = testing::Hold(p, std::make_shared<const IpHeaderInfo>(IpHeaderInfo{}));
    p.payload =
        testing::Hold(p, testing::OwnedBytes(std::vector<std::uint8_t>(static_cast<std::size_t>(id % 7), 0x5A)));
    p.payloadLength = id;
    return p;
}

class PacketStoreTest : public ::testing::Test {
protected:
    Observed observed;
};

TEST_F(PacketStoreTest, KeepsTheNewestThousandAndReportsEvictionsAfterAdditions)
{
    PacketStore store({&observed});
    for (int i = 1; i <= 1000; ++i)
        store.Add(Packet(i));
    ASSERT_EQ(store.Count(), 1000);
    ASSERT_EQ(observed.events.size(), 1000u);

    store.Add(Packet(1001));
    EXPECT_EQ(store.Count(), 1000);
    EXPECT_EQ(store.GetAt(0).payloadLength, 2) << "the former second is now the oldest";
    EXPECT_EQ(store.GetAt(999).payloadLength, 1001);
    ASSERT_EQ(observed.events.size(), 1002u);
    EXPECT_EQ(observed.events[1000], 1001) << "the new packet first";
    EXPECT_EQ(observed.events[1001], -1) << "then the eviction";
}

// A snapshot numbers its oldest packet by the additions since the last
// Clear, and its `first` sees every observer told of what it holds.
TEST_F(PacketStoreTest, SnapshotNumbersThePacketsSinceTheLastClear)
{
    PacketStore store({&observed});
    struct Case {
        int adds;
        std::uint64_t firstNumber;
        std::size_t size;
    } cases[] = {{0, 1, 0}, {3, 1, 3}, {1000, 1, 1000}, {1003, 4, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adds);
        store.Clear();
        observed.events.clear();
        for (int i = 1; i <= c.adds; ++i)
            store.Add(Packet(i));
        std::size_t toldFirst = 0;
        const PacketStore::Snapshot snapshot = store.TakeSnapshot([&] { toldFirst = observed.events.size(); });
        EXPECT_EQ(snapshot.firstNumber, c.firstNumber);
        ASSERT_EQ(snapshot.packets.size(), c.size);
        if (c.size > 0) {
            EXPECT_EQ(snapshot.packets.front().payloadLength, static_cast<std::int32_t>(c.firstNumber));
            EXPECT_EQ(snapshot.packets.back().payloadLength, c.adds);
        }
        EXPECT_EQ(toldFirst, observed.events.size());
    }
}

TEST_F(PacketStoreTest, PositionsOutsideTheStoreGiveTheEmptyRecord)
{
    PacketStore store({&observed});
    auto isEmpty = [](const CapturedPacket& p) {
        return !p.ip && !p.tcp && !p.udp && !p.payload && p.payloadLength == 0;
    };
    EXPECT_TRUE(isEmpty(store.GetAt(0)));
    store.Add(Packet(5));
    store.Add(Packet(6));
    for (int position : {-1, 2, 1000, INT32_MIN})
        EXPECT_TRUE(isEmpty(store.GetAt(position))) << position;
    EXPECT_EQ(store.GetAt(1).payloadLength, 6);
}

TEST_F(PacketStoreTest, ClearNeverNotifies)
{
    PacketStore store({&observed});
    store.Clear();
    for (int i = 1; i <= 3; ++i)
        store.Add(Packet(i));
    observed.events.clear();

    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(observed.events.empty());

    store.Add(Packet(9));
    EXPECT_EQ(store.GetAt(0).payloadLength, 9);
}

// Long after the first thousand have gone, additions still keep the order:
// the oldest stays at 0 wherever the ring has wrapped to.
TEST_F(PacketStoreTest, OrderHoldsAfterManyEvictions)
{
    PacketStore store;
    for (int i = 1; i <= 2500; ++i)
        store.Add(Packet(i));
    ASSERT_EQ(store.Count(), 1000);
    store.Add(Packet(2501));
    std::vector<std::int32_t> expected;
    for (int i = 1502; i <= 2501; ++i)
        expected.push_back(i);
    std::vector<std::int32_t> kept;
    for (int i = 0; i < store.Count(); ++i)
        kept.push_back(store.GetAt(i).payloadLength);
    EXPECT_EQ(kept, expected);
}

TEST_F(PacketStoreTest, ACopyOutlivesTheStoresOwnPacket)
{
    auto store = std::make_unique<PacketStore>();
    store->Add(Packet(13));
    const CapturedPacket shown = store->GetAt(0);
    for (int i = 0; i < 1000; ++i)
        store->Add(Packet(100 + i));  // evicts packet 13
    store.reset();
    ASSERT_TRUE(shown.ip && shown.payload);
    EXPECT_EQ(shown.payloadLength, 13);
    EXPECT_EQ(shown.payload->size(), 13u % 7);
}

// Several receive threads add at once: the observer sees the packets in the
// order they were stored, so row i of a mirrored list is packet i.
TEST_F(PacketStoreTest, ConcurrentAddsNotifyInStorageOrder)
{
    PacketStore store({&observed});
    constexpr int kThreads = 4, kEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kEach; ++i)
                store.Add(Packet(t * kEach + i + 1));
        });
    }
    for (std::thread& t : threads)
        t.join();

    std::vector<long> mirror;  // the list an observer would have built
    for (long e : observed.events) {
        if (e == -1)
            mirror.erase(mirror.begin());
        else
            mirror.push_back(e);
    }
    ASSERT_EQ(mirror.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(store.GetAt(i).payloadLength, mirror[static_cast<std::size_t>(i)]) << "row " << i;
}

// Held still, the store agrees with a mirror brought up to date meanwhile,
// wherever the receive thread's Add stood: every one of the newest 1000
// packets the mirror was told of can be copied out by its number, and no
// other. Numbers start again after a Clear.
TEST_F(PacketStoreTest, HeldStoreGivesEveryPacketAMirrorWasToldOf)
{
    struct Counting final : PacketStoreObserver {
        void PacketAdded(const CapturedPacket&, std::uint64_t) override
        {
            std::lock_guard guard(lock);
            ++added;
        }
        void OldestEvicted(std::uint64_t) override {}
        std::uint64_t Added()
        {
            std::lock_guard guard(lock);
            return added;
        }
        std::mutex lock;
        std::uint64_t added = 0;
    } told;
    PacketStore store({&told});
    std::atomic<bool> stop{false};
    std::thread receiver([&store, &stop] {
        for (int n = 1; !stop; ++n)
            store.Add(Packet(n));
    });
    int checks = 0;
    while (checks < 2000 && !HasFatalFailure()) {
        store.ReadHeld([&](const PacketStore::Held& held) {
            const std::uint64_t newest = told.Added();
            if (newest < 1002)
                return;
            ++checks;
            for (std::uint64_t n = newest - 999; n <= newest; n += (n + 1 < newest ? 37 : 1))
                ASSERT_EQ(held.Numbered(n).payloadLength, static_cast<std::int32_t>(n)) << "of " << newest;
            EXPECT_FALSE(held.Numbered(newest - 1001).ip) << "let go before the mirror heard of it";
            EXPECT_FALSE(held.Numbered(newest + 2).ip);
        });
    }
    stop = true;
    receiver.join();

    store.Clear();
    store.Add(Packet(5));
    const std::uint64_t generation = store.Generation();
    store.ReadHeld([generation](const PacketStore::Held& held) {
        EXPECT_EQ(held.Generation(), generation);
        EXPECT_EQ(held.Numbered(1).payloadLength, 5);
        EXPECT_FALSE(held.Numbered(0).ip);
        EXPECT_FALSE(held.Numbered(2).ip);
    });
}

// An observer slow to return (a log writer waiting for room) holds up the
// receive thread inside Add. Meanwhile the window thread must still be able
// to read and clear the store.
struct Gate final : PacketStoreObserver {
    void PacketAdded(const CapturedPacket&, std::uint64_t generation) override
    {
        std::unique_lock guard(lock);
        generations.push_back(generation);
        inside = true;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
    }
    void OldestEvicted(std::uint64_t) override {}

    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool open = false;
    std::vector<std::uint64_t> generations;  // as told with each addition
};

TEST_F(PacketStoreTest, WindowThreadReadsAndClearsWhileAnAddWaitsInNotify)
{
    Gate gate;
    PacketStore store({&gate});
    std::thread receiver([&] {
        store.Add(Packet(1));
        store.Add(Packet(2));
    });
    {
        std::unique_lock guard(gate.lock);
        gate.changed.wait(guard, [&gate] { return gate.inside; });
    }
    // The receive thread is parked inside Add(1), holding its serialising lock.
    EXPECT_EQ(store.GetAt(0).payloadLength, 1);
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    {
        std::lock_guard guard(gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    receiver.join();
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.GetAt(0).payloadLength, 2);
    // Packet 1 was appended before the Clear, packet 2 after it: a mirror
    // carrying out the first notification now can tell it is stale.
    ASSERT_EQ(gate.generations.size(), 2u);
    EXPECT_NE(gate.generations[0], store.Generation());
    EXPECT_EQ(gate.generations[1], store.Generation());
}

}  // namespace
}  // namespace trawlet

namespace trawlet {
namespace {

// What a batch-minded observer hears: each batch's ids, then its evictions.
struct BatchObserved final : PacketStoreObserver {
    void PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t) override
    {
        std::vector<std::int32_t> ids;
        for (const CapturedPacket& p : packets)
            ids.push_back(p.payloadLength);
        batches.push_back(ids);
        countDuring.push_back(store->Count());
    }
    void OldestPacketsEvicted(std::size_t count, std::uint64_t) override { evictions.push_back(count); }

    const PacketStore* store = nullptr;
    std::vector<std::vector<std::int32_t>> batches;
    std::vector<std::int32_t> countDuring;
    std::vector<std::size_t> evictions;
};

// A batch is one notice per observer (a long one in parts of kBatchLimit),
// its evictions one notice after it; one-by-one observers hear the same
// order as from single additions, and nobody sees the store above its limit.
TEST(PacketStoreBatches, ABatchIsToldOnceAndTheStoreNeverShowsMoreThanItsLimit)
{
    BatchObserved batched;
    Observed single;
    PacketStore store({&batched, &single});
    batched.store = &store;
    std::vector<CapturedPacket> packets;
    for (int i = 1; i <= 900; ++i)
        packets.push_back(Packet(i));
    store.AddBatch(packets);
    store.AddBatch(std::span(packets).first(300));  // 300 more: 200 evicted

    ASSERT_EQ(batched.batches.size(), 6u) << "900 in parts of 256, then 256 + 44";
    EXPECT_EQ(batched.batches[0].size(), PacketStore::kBatchLimit);
    EXPECT_EQ(batched.batches[3].size(), 900u - 3 * PacketStore::kBatchLimit);
    EXPECT_EQ(batched.batches[4].front(), 1);
    EXPECT_EQ(batched.batches[5].size(), 44u);
    EXPECT_EQ(batched.evictions, (std::vector<std::size_t>{156, 44}));
    for (std::int32_t count : batched.countDuring)
        EXPECT_LE(count, 1000);
    EXPECT_EQ(store.Count(), 1000);
    EXPECT_EQ(store.GetAt(0).payloadLength, 201) << "the oldest after 200 evictions";
    EXPECT_EQ(store.GetAt(999).payloadLength, 300);

    // The one-by-one observer: 1,200 additions and 200 evictions, each
    // eviction after the addition that caused it.
    ASSERT_EQ(single.events.size(), 1400u);
    EXPECT_EQ(std::count(single.events.begin(), single.events.end(), -1), 200);
    EXPECT_EQ(single.events.back(), -1);
    const PacketStore::Snapshot snapshot = store.TakeSnapshot();
    EXPECT_EQ(snapshot.firstNumber, 201u);
    EXPECT_EQ(snapshot.packets.size(), 1000u);
}

}  // namespace
}  // namespace trawlet
