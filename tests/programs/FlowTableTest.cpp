/*
 * Checks that FlowOfPacket gives both directions of a flow one key and reports which end sent. It
 * also checks FlowTable: the Absent, Pending, Resolved lifecycle, removals inside full runs of
 * colliding keys, Visit's used flags, and lookups from other threads during writes. A key must be
 * inserted as pending before it can be resolved.
 */
#include "programs/FlowTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trawlet {
namespace {

// IP protocol numbers for TCP and UDP.
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

FlowKey Key(std::uint32_t n)
{
    return FlowOfPacket(kUdp, {10, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
                        static_cast<std::uint16_t>(1000 + n), {10, 9, 9, 9}, 53)
        .key;
}

TEST(FlowKeyTest, BothDirectionsOfAFlowMeetInOneKey)
{
    struct Case {
        std::array<std::uint8_t, 4> source;
        std::uint16_t sourcePort;
        std::array<std::uint8_t, 4> destination;
        std::uint16_t destinationPort;
        bool senderIsA;
    };
    const Case cases[] = {
        {{10, 0, 0, 1}, 5000, {10, 0, 0, 2}, 80, true},
        {{10, 0, 0, 2}, 80, {10, 0, 0, 1}, 5000, false},
        // Loopback: same address, the lower port is end A.
        {{127, 0, 0, 1}, 40000, {127, 0, 0, 1}, 8080, false},
        {{127, 0, 0, 1}, 8080, {127, 0, 0, 1}, 40000, true},
        // Ordered as numbers, not as bytes compared one by one from the end.
        {{9, 255, 255, 255}, 1, {10, 0, 0, 0}, 1, true},
    };
    for (const auto& c : cases) {
        const PacketFlow there = FlowOfPacket(kTcp, c.source, c.sourcePort, c.destination, c.destinationPort);
        const PacketFlow back = FlowOfPacket(kTcp, c.destination, c.destinationPort, c.source, c.sourcePort);
        EXPECT_EQ(there.key, back.key);
        EXPECT_EQ(there.senderIsA, c.senderIsA);
        EXPECT_NE(there.senderIsA, back.senderIsA);
        const SocketEndpoint sender = there.senderIsA ? there.key.EndA() : there.key.EndB();
        EXPECT_EQ(sender.port, c.sourcePort);
        EXPECT_EQ(sender.address[0], c.source[0]);
        EXPECT_EQ(sender.address[3], c.source[3]);
    }
    // The protocol is part of the key.
    EXPECT_NE(FlowOfPacket(kTcp, {1, 1, 1, 1}, 1, {2, 2, 2, 2}, 2).key,
              FlowOfPacket(kUdp, {1, 1, 1, 1}, 1, {2, 2, 2, 2}, 2).key);
}

TEST(FlowTableTest, AKeyGoesFromAbsentToPendingToResolvedAndBack)
{
    FlowTable table(64);
    const FlowKey key = Key(1);
    EXPECT_EQ(table.Lookup(key).state, FlowState::Absent);
    // Resolving needs an existing pending entry; inserting the same key twice fails.
    EXPECT_FALSE(table.Resolve(key, {2, kProgramNone}));
    ASSERT_TRUE(table.InsertPending(key));
    EXPECT_FALSE(table.InsertPending(key));
    EXPECT_EQ(table.Lookup(key).state, FlowState::Pending);
    ASSERT_TRUE(table.Resolve(key, {2, kProgramNone}));
    const FlowLookup found = table.Lookup(key);
    EXPECT_EQ(found.state, FlowState::Resolved);
    EXPECT_EQ(found.owners, (FlowOwners{2, kProgramNone}));
    ASSERT_TRUE(table.Remove(key));
    EXPECT_EQ(table.Lookup(key).state, FlowState::Absent);
    EXPECT_EQ(table.Size(), 0U);
}

// A small table filled to its limit holds long runs of colliding keys;
// removing any of them must leave every other one findable.
TEST(FlowTableTest, RemovalsInsideRunsKeepEveryOtherKeyFindable)
{
    FlowTable table(64);
    std::vector<FlowKey> keys;
    // Inserts until the table refuses, so every slot it allows is used. Each key's owners are n +
    // 2 and n + 3.
    for (std::uint32_t n = 0; table.InsertPending(Key(n)); ++n) {
        keys.push_back(Key(n));
        table.Resolve(Key(n), {n + 2, n + 3});
    }
    ASSERT_EQ(keys.size(), table.Capacity());
    EXPECT_FALSE(table.InsertPending(Key(1000)));
    // Removes every third key. After removing keys[removed], exactly the keys with n % 3 == 0 and
    // n <= removed must be absent. The rest must still resolve to their own owners.
    for (std::size_t removed = 0; removed < keys.size(); removed += 3) {
        ASSERT_TRUE(table.Remove(keys[removed]));
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const bool gone = n % 3 == 0 && n <= removed;
            const FlowLookup found = table.Lookup(keys[n]);
            ASSERT_EQ(found.state, gone ? FlowState::Absent : FlowState::Resolved) << "key " << n;
            if (!gone) {
                EXPECT_EQ(found.owners.a, n + 2);
            }
        }
    }
}

TEST(FlowTableTest, VisitReportsWhatReadersUsedSinceTheLastVisit)
{
    FlowTable table(64);
    table.InsertPending(Key(1));
    table.InsertPending(Key(2));
    // A Lookup marks Key(2) as used for the next Visit.
    table.Lookup(Key(2));
    std::vector<std::pair<std::uint16_t, bool>> seen;
    table.Visit([&](const FlowKey& key, const FlowLookup&, bool used) { seen.emplace_back(key.portA, used); });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint16_t, bool>>{{1001, false}, {1002, true}}));
    seen.clear();
    // A second Visit shows the used flags cleared.
    table.Visit([&](const FlowKey&, const FlowLookup&, bool used) { seen.emplace_back(0, used); });
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint16_t, bool>>{{0, false}, {0, false}}));
}

// Readers on two threads while the writer inserts, resolves, moves and
// removes: a reader sees a key absent, pending or with exactly the owners
// written for it, never a mix of two entries.
TEST(FlowTableTest, ReadersNeverSeeATornEntry)
{
    // The owners n + 2 and n * 7 + 3 belong to each key alone, so an entry made from halves of two
    // keys would fail the check.
    FlowTable table(256);
    std::atomic<bool> done{false};
    std::atomic<long> torn{0};
    std::atomic<long> resolvedSeen{0};
    const auto read = [&] {
        while (!done.load()) {
            for (std::uint32_t n = 0; n < 300; ++n) {
                const FlowLookup found = table.Lookup(Key(n));
                if (found.state != FlowState::Resolved)
                    continue;
                resolvedSeen.fetch_add(1);
                if (found.owners.a != n + 2 || found.owners.b != n * 7 + 3)
                    torn.fetch_add(1);
            }
        }
    };
    std::thread first(read), second(read);
    // Until the readers have met many resolved entries (on a busy machine
    // they may start late), and through at least 200 rounds of churn.
    for (int round = 0; round < 200 || (resolvedSeen.load() < 10000 && round < 1'000'000); ++round) {
        for (std::uint32_t n = 0; n < 300; ++n) {
            if (table.InsertPending(Key(n)))
                table.Resolve(Key(n), {n + 2, n * 7 + 3});
        }
        // Rounds alternate between even and odd keys. Each round removes half the keys, and the
        // next round's inserts refill them.
        for (std::uint32_t n = round % 2; n < 300; n += 2)
            table.Remove(Key(n));
    }
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(torn.load(), 0);
    // Without resolved sightings, torn == 0 would prove nothing.
    EXPECT_GT(resolvedSeen.load(), 0);
}

}  // namespace
}  // namespace trawlet
