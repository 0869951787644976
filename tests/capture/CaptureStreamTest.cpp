/*
 * Tests WalkRingBlock, which calls back once per datagram in a packet-ring block and returns how
 * many it gave. RingBlockBuilder lays out the test blocks. The first test reads a well-formed
 * block back field by field. The second overwrites one header field of a two-datagram block and
 * checks that the walk stops before the bad datagram and never reaches outside the buffer.
 */
#include "capture/CaptureStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/RingBlockBuilder.h"

namespace trawlet {
namespace {

using testing::RingBlockBuilder;

// One datagram copied out of the block, so it outlives the walk's view into the buffer.
struct Seen {
    std::vector<std::uint8_t> bytes;
    std::uint32_t length;
    std::int64_t timestampNs;
    int ifindex;
};

// Copies out each datagram, checks that every reported span lies inside the block, and checks that
// the returned count equals the number of callbacks.
std::vector<Seen> Walk(const std::vector<std::uint8_t>& block)
{
    std::vector<Seen> seen;
    const std::size_t count = WalkRingBlock(block, [&](const RingDatagram& d) {
        // Every datagram lies inside the block it came in.
        EXPECT_GE(d.bytes.data(), block.data());
        EXPECT_LE(d.bytes.data() + d.bytes.size(), block.data() + block.size());
        seen.push_back({{d.bytes.begin(), d.bytes.end()}, d.length, d.timestampNs, d.ifindex});
    });
    EXPECT_EQ(count, seen.size());
    return seen;
}

const std::vector<std::uint8_t> kFirst = {0x45, 0, 0, 21, 1, 2, 3, 4, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2, 'a'};
const std::vector<std::uint8_t> kSecond = {0x45, 0, 0, 20, 9, 9, 9, 9, 64, 6, 0, 0, 10, 0, 0, 2, 10, 0, 0, 1};

TEST(RingBlock, GivesEachDatagramWithItsTimeInterfaceAndLength)
{
    RingBlockBuilder builder;
    // The fourth argument is nanoseconds on top of the seconds: 1700000000 s and 123456789 ns read
    // back as 1700000000123456789. The second datagram gives a wire length of 70000, far more than
    // its captured bytes.
    builder.Add(kFirst, 2, 1700000000, 123456789).Add(kSecond, 7, 1700000001, 5, 70000);
    const std::vector<Seen> seen = Walk(builder.Bytes());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes, kFirst);
    EXPECT_EQ(seen[0].length, kFirst.size());
    EXPECT_EQ(seen[0].timestampNs, 1700000000123456789);
    EXPECT_EQ(seen[0].ifindex, 2);
    EXPECT_EQ(seen[1].bytes, kSecond);
    EXPECT_EQ(seen[1].length, 70000u);  // an offload super-packet: more on the wire than taken
    EXPECT_EQ(seen[1].ifindex, 7);
}

// A block that lies about itself yields the datagrams before the lie and
// never a byte from outside it.
struct Lie {
    const char* name;
    std::function<void(std::vector<std::uint8_t>& block, const RingBlockBuilder& builder)> tell;
    std::size_t walked;
};

template <typename T>
void Poke(std::vector<std::uint8_t>& block, std::size_t at, T value)
{
    std::memcpy(block.data() + at, &value, sizeof value);
}

TEST(RingBlock, ALyingBlockNeverReadsOutsideItself)
{
    // Byte positions of the block header's packet count and first-packet offset, taken from the
    // kernel's TPACKET_V3 structures so that each poke lands on exactly the field the walk reads.
    const std::size_t packets = offsetof(tpacket_block_desc, hdr) + offsetof(tpacket_hdr_v1, num_pkts);
    const std::size_t first = offsetof(tpacket_block_desc, hdr) + offsetof(tpacket_hdr_v1, offset_to_first_pkt);
    // walked is how many datagrams come out before the lie. A bad field in packet 0 yields none,
    // and a bad field in packet 1 yields only the first. An overstated count still yields just the
    // two datagrams that fit.
    const std::vector<Lie> lies = {
        {"MorePacketsThanItHolds", [&](auto& b, auto&) { Poke<std::uint32_t>(b, packets, 1000); }, 2},
        {"FirstPacketPastTheEnd", [&](auto& b, auto&) { Poke<std::uint32_t>(b, first, 1u << 30); }, 0},
        {"FirstPacketAtTheVeryEnd",
         [&](auto& b, auto&) { Poke<std::uint32_t>(b, first, static_cast<std::uint32_t>(b.size() - 4)); }, 0},
        {"NextOffsetPastTheEnd",
         [](auto& b, auto& builder) {
             Poke<std::uint32_t>(b, builder.PacketAt(0) + offsetof(tpacket3_hdr, tp_next_offset), 0x7fffffff);
         },
         1},
        {"SnapLengthPastTheEnd",
         [](auto& b, auto& builder) {
             Poke<std::uint32_t>(b, builder.PacketAt(1) + offsetof(tpacket3_hdr, tp_snaplen), 0xffffffff);
         },
         1},
        {"NetworkHeaderOverItsOwnHeader",
         [](auto& b, auto& builder) {
             Poke<std::uint16_t>(b, builder.PacketAt(0) + offsetof(tpacket3_hdr, tp_net), 4);
         },
         0},
        {"NetworkHeaderPastTheEnd",
         [](auto& b, auto& builder) {
             Poke<std::uint16_t>(b, builder.PacketAt(1) + offsetof(tpacket3_hdr, tp_net), 0xffff);
         },
         1},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        RingBlockBuilder builder;
        builder.Add(kFirst, 2, 1, 0).Add(kSecond, 3, 2, 0);
        std::vector<std::uint8_t> block = builder.Bytes();
        lie.tell(block, builder);
        EXPECT_EQ(Walk(block).size(), lie.walked);
    }
    // Shorter than its own description: nothing.
    EXPECT_TRUE(Walk(std::vector<std::uint8_t>(20, 0xff)).empty());
}

}  // namespace
}  // namespace trawlet
