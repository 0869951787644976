/*
 * Tests TrafficHistory, which counts received datagrams by direction, protocol and byte length
 * into per-second buckets on a clock it is given. Read returns finished seconds and ten-second
 * sums. The tests drive the clock by hand through ScriptedHistory. They check classification, the
 * sums, how long seconds and tens are kept, clock jumps in both directions, and writers and a
 * reader running at once.
 */
#include "packets/TrafficHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/DatagramBuilder.h"

namespace trawlet {
namespace {

using testing::DatagramBuilder;
using D = TrafficDirection;
using P = TrafficProtocol;

constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kIcmp = 1;

// A history on a clock the test moves, with 192.168.1.10 as this machine.
struct ScriptedHistory {
    // Local addresses are passed as one space-separated string; a source in that set makes a
    // datagram outgoing.
    ScriptedHistory() { history.SetLocalAddresses("192.168.1.10 10.0.0.2 "); }

    // A UDP datagram of `size` bytes from a remote host to this machine.
    void Feed(int packets, std::size_t size = 100, std::uint8_t protocol = kUdp)
    {
        // 20 is the IPv4 header, so `size` is the whole datagram length. The protocol byte alone
        // marks it as UDP, since no UDP header is built.
        const std::vector<std::uint8_t> datagram =
            DatagramBuilder(protocol, {8, 8, 8, 8}, {192, 168, 1, 10}).Bytes(std::string(size - 20, 'x')).Build();
        for (int i = 0; i < packets; ++i)
            history.Count(ReceivedDatagram::Of(datagram, static_cast<std::int32_t>(datagram.size())));
    }

    // The clock is atomic because Count and Read call it from several threads in the concurrency
    // test. It is declared before `history`, so it exists before the history's clock lambda can
    // read it.
    std::atomic<std::int64_t> now{1000};
    TrafficHistory history{[this] { return now.load(); }};
};

std::uint64_t InPackets(const TrafficCounts& counts)
{
    return counts.Packets(D::In, P::Udp);
}

std::uint64_t SumSeconds(const TrafficHistory::View& view)
{
    std::uint64_t sum = 0;
    for (const TrafficCounts& second : view.seconds)
        sum += second.AllPackets();
    return sum;
}

std::uint64_t SumTens(const TrafficHistory::View& view)
{
    std::uint64_t sum = 0;
    for (const TrafficCounts& ten : view.tenSeconds)
        sum += ten.AllPackets();
    return sum;
}

TEST(TrafficHistory, ClassifiesEachDatagramByDirectionProtocolAndLength)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
        std::int32_t count;
        D direction;
        P protocol;
        std::uint64_t bytes;
    };
    const std::vector<std::uint8_t> padded =
        DatagramBuilder(kUdp, {192, 168, 1, 10}, {1, 2, 3, 4}).Udp(1, 2).Bytes("ab").Build();
    std::vector<std::uint8_t> superPacket =
        DatagramBuilder(kTcp, {1, 2, 3, 4}, {10, 0, 0, 2}).Tcp(1, 2).Bytes(std::string(200, 'y')).Build();
    superPacket[2] = superPacket[3] = 0;  // what big-TCP writes past 64 KiB
    const std::vector<Case> cases = {
        {"out: from our address to another", DatagramBuilder(kTcp, {192, 168, 1, 10}, {1, 2, 3, 4}).Tcp(1, 2).Build(),
         40, D::Out, P::Tcp, 40},
        {"in: from another to our second address", DatagramBuilder(kUdp, {1, 2, 3, 4}, {10, 0, 0, 2}).Udp(1, 2).Build(),
         28, D::In, P::Udp, 28},
        {"in: loopback to loopback arrives here", DatagramBuilder(kUdp, {127, 0, 0, 1}, {127, 0, 0, 1}).Build(), 20,
         D::In, P::Udp, 20},
        {"in: neither end ours (promiscuous)", DatagramBuilder(kTcp, {1, 1, 1, 1}, {2, 2, 2, 2}).Build(), 20, D::In,
         P::Tcp, 20},
        {"other protocols count too", DatagramBuilder(kIcmp, {192, 168, 1, 10}, {1, 2, 3, 4}).Build(), 20, D::Out,
         P::Other, 20},
        {"padding of a short frame is not traffic", padded, 60, D::Out, P::Udp, 30},
        {"a super-packet counts its whole length", superPacket, 70000, D::In, P::Tcp, 70000},
        {"a buffer shorter than a header still counts", {0x45, 0, 0}, 3, D::In, P::Other, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHistory h;
        std::vector<std::uint8_t> buffer = c.datagram;
        // Padding the buffer to 60 bytes makes the buffer longer than the datagram, so the counted
        // length must come from the datagram itself and the given receive count, not the buffer
        // size.
        buffer.resize(std::max<std::size_t>(buffer.size(), 60));
        h.history.Count(ReceivedDatagram::Of(buffer, c.count));
        // A count of 0 must leave the second unchanged; `expected` has exactly one packet.
        h.history.Count(ReceivedDatagram::Of(buffer, 0));  // a receive that brought nothing
        // Read only shows finished seconds, so the clock moves one second on before reading.
        h.now += 1;
        // `expected` is all zero except this one kind, so a packet counted under any other
        // direction or protocol fails the equality.
        const TrafficCounts last = h.history.Read().seconds.back();
        TrafficCounts expected;
        expected.packets[TrafficCounts::Kind(c.direction, c.protocol)] = 1;
        expected.bytes[TrafficCounts::Kind(c.direction, c.protocol)] = c.bytes;
        EXPECT_EQ(last, expected);
    }
}

TEST(TrafficHistory, SumsEachSecondOfAScriptedFeed)
{
    ScriptedHistory h;
    const std::vector<int> perSecond = {5, 0, 0, 12, 1, 7};
    for (const int packets : perSecond) {
        h.Feed(packets, 64);
        h.now += 1;
    }
    // These 99 packets land in second 1006, which is still under way, so none of the sums below
    // include them.
    h.Feed(99);  // the second under way is not shown yet

    const TrafficHistory::View view = h.history.Read();
    // Six seconds from 1000 finished, so the newest shown is 1005, and 5 + 0 + 0 + 12 + 1 + 7 = 25
    // packets in total.
    EXPECT_EQ(view.newestSecond, 1005);
    for (std::size_t i = 0; i < perSecond.size(); ++i) {
        const TrafficCounts& second = view.seconds[view.seconds.size() - perSecond.size() + i];
        EXPECT_EQ(InPackets(second), static_cast<std::uint64_t>(perSecond[i])) << "second " << i;
        EXPECT_EQ(second.Bytes(D::In, P::Udp), 64u * static_cast<std::uint64_t>(perSecond[i]));
    }
    EXPECT_EQ(SumSeconds(view), 25u);
    EXPECT_EQ(SumTens(view), 25u);
    // Seconds 1000..1005 share the ten from 1000 on, of which six are over.
    EXPECT_EQ(view.lastTenSpan, 6);
    EXPECT_EQ(InPackets(view.tenSeconds.back()), 25u);
}

TEST(TrafficHistory, OlderSecondsMoveToTheTensThenLeave)
{
    ScriptedHistory h;
    h.Feed(3);  // second 1000
    // At 1061 the newest finished second is 1060, and second 1000 has dropped out of the 60-second
    // series.
    h.now = 1001 + 60;
    TrafficHistory::View view = h.history.Read();
    EXPECT_EQ(SumSeconds(view), 0u) << "60 finished seconds later the 1 s series has let it go";
    EXPECT_EQ(SumTens(view), 3u);
    // The last ten is the one from 1060. Six tens back is the one from 1000, at index size - 7.
    EXPECT_EQ(InPackets(view.tenSeconds[view.tenSeconds.size() - 7]), 3u);

    h.now = 1000 + 599;
    EXPECT_EQ(SumTens(h.history.Read()), 3u) << "still within ten minutes";
    h.now = 1000 + 610;
    // By 1610 the ten from 1000 is more than ten minutes old and gone.
    EXPECT_EQ(SumTens(h.history.Read()), 0u);

    // Its slot is reused for a later second without the old counts.
    h.Feed(2);
    h.now += 1;
    view = h.history.Read();
    EXPECT_EQ(SumSeconds(view), 2u);
    EXPECT_EQ(SumTens(view), 2u);
}

TEST(TrafficHistory, AClockThatJumpsLosesAndRewritesNothing)
{
    ScriptedHistory h;
    h.Feed(4);  // 1000
    h.now = 1001;
    h.Feed(6);

    // Back by an hour: counting goes on in the newest second, and the
    // history's time moves on from there.
    h.now = 1001 - 3600;
    // These 5 land in second 1001, which already holds 6, so the total is 11.
    h.Feed(5);
    h.now += 1;
    // One tick of the stepped-back clock moves the history to second 1002. Its newest second is
    // then 1002 even though the clock reads far earlier.
    h.Feed(2);
    h.now += 1;
    TrafficHistory::View view = h.history.Read();
    EXPECT_EQ(view.newestSecond, 1002);
    const auto n = view.seconds.size();
    EXPECT_EQ(InPackets(view.seconds[n - 3]), 4u);
    EXPECT_EQ(InPackets(view.seconds[n - 2]), 6u + 5u);
    EXPECT_EQ(InPackets(view.seconds[n - 1]), 2u);
    // All counts are kept across the jump: 4 + 6 + 5 + 2 = 17 in the tens.
    EXPECT_EQ(SumTens(view), 17u);

    // A reader alone sees the clock go back too: the view stays where it was.
    h.now -= 500;
    EXPECT_EQ(h.history.Read().newestSecond, 1002);

    // Forward by a day: what came before is more than ten minutes old.
    h.now += 86400;
    h.Feed(1);
    h.now += 1;
    view = h.history.Read();
    EXPECT_EQ(SumSeconds(view), 1u);
    EXPECT_EQ(SumTens(view), 1u);

    // Forward by less than the ring: the seconds in between are empty, the
    // older ones are still there.
    h.now += 30;
    h.Feed(8);
    h.now += 1;
    view = h.history.Read();
    // The second holding 1 packet is 31 seconds before the newest one holding 8, so it sits at
    // index size - 32.
    EXPECT_EQ(InPackets(view.seconds[view.seconds.size() - 32]), 1u);
    EXPECT_EQ(InPackets(view.seconds.back()), 8u);
    EXPECT_EQ(SumSeconds(view), 9u);
}

TEST(TrafficHistory, SeveralReceiveThreadsAndAReaderAtOnce)
{
    ScriptedHistory h;
    constexpr int kThreads = 3;
    constexpr int kPerThread = 20000;
    std::atomic<bool> done{false};
    // The reader calls Read continuously while the writers count, so reading and counting run at
    // the same time.
    std::thread reader([&] {
        while (!done.load())
            (void)h.history.Read();
    });
    std::vector<std::thread> writers;
    // The clock does not move while the threads run, so all 3 × 20000 = 60000 packets fall into
    // one second.
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&] { h.Feed(kPerThread); });
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    reader.join();
    // Moving the clock finishes that second so Read shows it.
    h.now += 1;
    EXPECT_EQ(InPackets(h.history.Read().seconds.back()), std::uint64_t{kThreads * kPerThread});
}

}  // namespace
}  // namespace trawlet
