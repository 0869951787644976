#include "packets/PacketPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace trawlet {
namespace {

namespace pool = packet_pool;

TEST(PacketPool, ClassesFitTheRequestWithinAQuarter)
{
    struct Case {
        std::size_t asked;
        std::size_t expected;
    };
    const Case cases[] = {
        {0, 256},
        {1, 256},
        {256, 256},
        {257, 320},
        {320, 320},
        {321, 384},
        {512, 512},
        {513, 640},
        {65535 + 400, 81920},
        {160 * 1024, 160 * 1024},
        {160 * 1024 + 1, 0},  // larger than any class: straight from the heap
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool::ClassSize(c.asked), c.expected) << c.asked;
    for (std::size_t asked = 1; asked < 200'000; asked += 97) {
        const std::size_t size = pool::ClassSize(asked);
        if (size == 0)
            continue;
        EXPECT_GE(size, asked);
        EXPECT_LE(size, std::max<std::size_t>(256, asked + asked / 4)) << asked;
    }
}

// A steady flood: what one round lets go, the next takes again, whichever
// thread let it go; the heap is asked only for the first round.
TEST(PacketPool, ReleasedBlocksAreUsedAgainFromEveryThread)
{
    constexpr int kBlocks = 500;
    constexpr int kRounds = 20;
    std::vector<void*> blocks(kBlocks);
    auto allocateAll = [&] {
        for (int i = 0; i < kBlocks; ++i) {
            blocks[static_cast<std::size_t>(i)] = pool::Allocate(300 + static_cast<std::size_t>(i % 3) * 700);
            std::memset(blocks[static_cast<std::size_t>(i)], i & 0xff, 300);
        }
    };
    allocateAll();
    for (void* b : blocks)
        pool::Release(b);  // the first round: into this thread's own cache

    const std::uint64_t heapBefore = pool::HeapAllocations();
    for (int round = 0; round < kRounds; ++round) {
        allocateAll();
        // Every other round let go on another thread, as the window lets
        // go of the rows it listed.
        if (round % 2 == 0) {
            std::thread([&] {
                for (void* b : blocks)
                    pool::Release(b);
            }).join();
        } else {
            for (void* b : blocks)
                pool::Release(b);
        }
    }
    EXPECT_EQ(pool::HeapAllocations(), heapBefore);
}

TEST(PacketPool, BlocksLargerThanEveryClassComeFromTheHeapAndGoBack)
{
    const std::uint64_t allocations = pool::HeapAllocations();
    const std::uint64_t releases = pool::HeapReleases();
    void* big = pool::Allocate(400'000);
    std::memset(big, 0x5A, 400'000);
    pool::Release(big);
    EXPECT_EQ(pool::HeapAllocations(), allocations + 1);
    EXPECT_EQ(pool::HeapReleases(), releases + 1);
}

// A thread that ends hands its cache on: another thread takes those blocks
// instead of asking the heap.
TEST(PacketPool, AThreadThatEndsHandsItsBlocksOn)
{
    constexpr std::size_t kSize = 5000;  // a class no other test here uses
    std::vector<void*> blocks(64);
    std::thread([&] {
        for (void*& b : blocks)
            b = pool::Allocate(kSize);
        for (void* b : blocks)
            pool::Release(b);
    }).join();
    const std::uint64_t heapBefore = pool::HeapAllocations();
    std::thread([&] {
        for (void*& b : blocks)
            b = pool::Allocate(kSize);
        for (void* b : blocks)
            pool::Release(b);
    }).join();
    EXPECT_EQ(pool::HeapAllocations(), heapBefore);
}

TEST(PacketPool, SharedPacketsFromThePoolOutliveTheirMaker)
{
    std::uint8_t* tail = nullptr;
    std::shared_ptr<int> value;
    std::thread([&] {
        value = std::allocate_shared<int>(PooledTailAllocator<int>(100, &tail), 42);
        std::memset(tail, 7, 100);
    }).join();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(*value, 42);
    EXPECT_EQ(tail[99], 7);
    value.reset();
}

}  // namespace
}  // namespace trawlet
