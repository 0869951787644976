#include "packets/PacketFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace trawlet {
namespace {

// A packet whose payload length is its number.
CapturedPacket Numbered(std::int32_t n)
{
    CapturedPacket p;
    p.payloadLength = n;
    return p;
}

// The packet list as a window would keep it: its rows' numbers, oldest
// first, and the next row number, carried out batch by batch.
struct ListMirror {
    std::vector<std::int32_t> rows;
    std::int32_t numbersUsed = 0;

    void Apply(const PacketFeed::Batch& batch)
    {
        ASSERT_LE(batch.removeTop, rows.size());
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(batch.removeTop));
        numbersUsed += static_cast<std::int32_t>(batch.numberedOnly + batch.rows.size());
        for (const PacketRow& r : batch.rows)
            rows.push_back(r.payloadLength);
    }
};

// A store of `limit` feeding the feed, as the document binds them.
struct FeedFixture : ::testing::Test {
    PacketFeed feed;
    PacketStore store{{&feed}};
    ListMirror list;
    PacketFeed::Batch batch;

    void Take()
    {
        feed.Take(store.Generation(), batch);
        list.Apply(batch);
    }
    std::vector<std::int32_t> StoreRows() const
    {
        std::vector<std::int32_t> rows;
        for (std::int32_t i = 0; i < store.Count(); ++i)
            rows.push_back(store.GetAt(i).payloadLength);
        return rows;
    }
};

TEST_F(FeedFixture, RowsKeepTheStoresOrderWhateverTheBatches)
{
    const struct {
        const char* name;
        int perTake;  // additions between two takes
    } cases[] = {{"one by one", 1},
                 {"a burst of 7", 7},
                 {"exactly the limit", 1000},
                 {"past the limit", 1001},
                 {"three times the limit", 3000}};
    std::int32_t next = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < c.perTake; ++i)
                store.Add(Numbered(next++));
            Take();
            ASSERT_EQ(list.rows, StoreRows());
            ASSERT_EQ(list.numbersUsed, next - 1) << "every packet used its row number";
            ASSERT_LE(batch.rows.size(), PacketStore::kLimit);
        }
    }
}

TEST_F(FeedFixture, OneWakeUntilTheNextTake)
{
    std::atomic<int> wakes{0};
    feed.SetWake([&wakes] { ++wakes; });
    for (int n = 1; n <= 50; ++n)
        store.Add(Numbered(n));
    EXPECT_EQ(wakes.load(), 1);
    Take();
    store.Add(Numbered(51));
    EXPECT_EQ(wakes.load(), 2);
    Take();
    Take();  // nothing waits: no wake asked for
    EXPECT_EQ(wakes.load(), 2);
}

// A Clear List while changes wait, also while a receive thread is inside Add
// with a packet appended before the Clear: what the Clear overtook never
// shows, what came after it does.
TEST_F(FeedFixture, ClearListOvertakesTheChangesBeforeIt)
{
    for (int n = 1; n <= 5; ++n)
        store.Add(Numbered(n));
    // The window clears the list and the store before it takes the five.
    list.rows.clear();
    feed.Clear();
    store.Clear();
    Take();
    EXPECT_TRUE(list.rows.empty()) << "rows from before the Clear";

    // A change appended before the Clear but told after it (the receive
    // thread was inside Add): told with the old generation.
    const std::uint64_t before = store.Generation();
    store.Clear();
    feed.PacketAdded(Numbered(6), before);
    Take();
    EXPECT_TRUE(list.rows.empty()) << "a change the Clear overtook";
    feed.PacketAdded(Numbered(7), before);  // and told after a Take, too
    Take();
    EXPECT_TRUE(list.rows.empty()) << "a late change the Clear overtook";

    store.Add(Numbered(8));
    Take();
    EXPECT_EQ(list.rows, std::vector<std::int32_t>{8});
}

// The window thread away for a flood: the feed keeps the newest rows of one
// list and counts the rest, and a list that then takes it shows exactly the
// store.
TEST_F(FeedFixture, BoundedWhileTheWindowThreadStalls)
{
    for (int n = 1; n <= 300; ++n)
        store.Add(Numbered(n));
    Take();
    for (int n = 301; n <= 250'000; ++n)
        store.Add(Numbered(n));
    Take();
    EXPECT_EQ(batch.removeTop, 300u) << "every row shown before went";
    EXPECT_EQ(batch.numberedOnly, 250'000u - 300 - 1000) << "the rows no list could show were counted";
    EXPECT_EQ(batch.rows.size(), 1000u);
    EXPECT_EQ(batch.rows.capacity(), 1000u) << "room for one list, however long the stall";
    EXPECT_EQ(list.rows, StoreRows());
    EXPECT_EQ(list.numbersUsed, 250'000);

    // The evictions owed for rows taken early are not carried out twice.
    for (int n = 250'001; n <= 250'010; ++n)
        store.Add(Numbered(n));
    Take();
    EXPECT_EQ(list.rows, StoreRows());
}

// Receive threads add while the window thread takes now and then and clears
// now and then: afterwards the list is the store, row for row.
TEST_F(FeedFixture, ConcurrentAddsTakesAndClears)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> receivers;
    for (int t = 0; t < 2; ++t)
        receivers.emplace_back([this, t] {
            for (int i = 1; i <= 20000; ++i)
                store.Add(Numbered(t * 100000 + i));
        });
    std::thread ender([&] {
        for (std::thread& r : receivers)
            r.join();
        done = true;
    });
    int turns = 0;
    while (!done) {
        Take();
        if (++turns % 97 == 0) {
            list.rows.clear();
            feed.Clear();
            store.Clear();
        }
    }
    ender.join();
    Take();
    EXPECT_EQ(list.rows, StoreRows());
}

}  // namespace
}  // namespace trawlet
