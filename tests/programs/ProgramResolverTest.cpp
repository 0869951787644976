/*
 * Tests ProgramResolver against a fake socket-owner source and a fake /proc tree. Each fixture
 * test opens sockets in FakeSockets and then calls Start, which builds the resolver over the
 * fixture's table, directory, sockets, index and traffic. It then hands flow samples over through
 * the sampler queue, nudging the resolver each time, and polls the FlowTable until the flow reads
 * Resolved. Start must run before any HandOver, because `samples` stays null until AddSampler has
 * returned the resolver's queue. A last test checks the SPSC ring's full-queue drop counting on
 * its own.
 */
#include "programs/ProgramResolver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <mutex>
#include <tuple>

#include "FakeProc.h"
#include "programs/ProgramLabels.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

// IP protocol numbers, so the fake keys match what FlowOfPacket stores for TCP and UDP.
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

// Sockets by (protocol, local port, remote port); remote port 0 answers for
// any remote, as an unconnected UDP socket does.
class FakeSockets final : public SocketOwnerSource {
public:
    // Opening an existing key replaces its owner, which the reuse test relies on to model another
    // socket taking the same ports.
    void Open(std::uint8_t protocol, std::uint16_t local, std::uint16_t remote, SocketOwner owner)
    {
        const std::scoped_lock lock(mutex);
        sockets[{protocol, local, remote}] = owner;
    }
    void Close(std::uint8_t protocol, std::uint16_t local, std::uint16_t remote)
    {
        const std::scoped_lock lock(mutex);
        sockets.erase({protocol, local, remote});
    }
    std::optional<SocketOwner> Find(std::uint8_t protocol, const SocketEndpoint& local,
                                    const SocketEndpoint& remote) override
    {
        const std::scoped_lock lock(mutex);
        // The exact remote port is tried before the 0 wildcard, so a connected socket wins over a
        // listener on the same local port: Find(tcp, 8080, 40000) answers {me, 1001} from (8080,
        // 40000) before ever reaching (8080, 0).
        for (const std::uint16_t peer : {remote.port, std::uint16_t{0}}) {
            const auto found = sockets.find({protocol, local.port, peer});
            if (found != sockets.end())
                return found->second;
        }
        return std::nullopt;
    }

private:
    std::mutex mutex;
    // Addresses are left out of the key: only protocol and ports tell sockets apart here.
    std::map<std::tuple<std::uint8_t, std::uint16_t, std::uint16_t>, SocketOwner> sockets;
};

PacketFlow Flow(std::uint8_t protocol, std::uint16_t sourcePort, std::uint16_t destinationPort)
{
    // Both ends are loopback, so within one protocol the two ports alone tell flows apart.
    return FlowOfPacket(protocol, {127, 0, 0, 1}, sourcePort, {127, 0, 0, 1}, destinationPort);
}

class ProgramResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fake processes holding socket inodes 1001, 2002 and 3003; inodes 4004 and 9009 are held
        // by none of them.
        testing::AddFakeProcess(proc.Path(), 300, "named-server", {"socket:[1001]"});
        testing::AddFakeProcess(proc.Path(), 41, "curl", {"socket:[2002]"});
        testing::AddFakeProcess(proc.Path(), 52, "udp-client", {"socket:[3003]"});
    }

    void Start(ProgramResolverLimits limits = {})
    {
        // The effective uid is passed as our own, so sockets of other uids are labelled by their
        // user rather than by a process.
        resolver = std::make_unique<ProgramResolver>(table, directory, sockets, index, ::geteuid(), limits);
        // The sampler queue is taken before Start and stays owned by the resolver; `samples`
        // points into it.
        samples = &resolver->AddSampler(traffic);
        ASSERT_TRUE(resolver->Start());
    }

    // A datagram of the flow, as a receive thread hands it over.
    void HandOver(const PacketFlow& flow)
    {
        // Sample fields are flow, bytes, timestamp in nanoseconds and packets, as the byte and
        // packet totals in the sample test show.
        ASSERT_TRUE(samples->Push({flow, 60, 0, 1}));
        // Wakes the resolver so it drains the queue without waiting.
        resolver->Nudge();
    }

    // Hands the flow's datagrams over as a receive thread does until the
    // flow is resolved; its labels.
    ProgramLabels Resolve(const PacketFlow& flow)
    {
        FlowLookup found;
        // The flow is handed over on every poll, so the resolver sees it again even after an
        // earlier entry expired and the flow went back to Absent.
        EXPECT_TRUE(WaitUntil([&] {
            HandOver(flow);
            found = table.Lookup(flow.key);
            return found.state == FlowState::Resolved;
        }));
        // senderIsA picks which end is the sender, and so what goes in the column and the "From"
        // line.
        return LabelsOf(found, flow.senderIsA, directory);
    }

    testing::TempDirectory proc;
    FlowTable table{1024};
    ProgramDirectory directory;
    FakeSockets sockets;
    ProcSocketIndex index{::geteuid(), 20ms, proc.Path()};
    ProgramTraffic traffic;
    std::unique_ptr<ProgramResolver> resolver;
    FlowSampleQueue* samples = nullptr;
};

TEST_F(ProgramResolverTest, NamesBothEndsOfEachFlow)
{
    const std::uint32_t me = ::geteuid();
    sockets.Open(kTcp, 8080, 0, {me, 1001});      // the listener
    sockets.Open(kTcp, 8080, 40000, {me, 1001});  // accepted: same process
    sockets.Open(kTcp, 40000, 8080, {me, 2002});
    sockets.Open(kUdp, 5353, 0, {65534, 4004});  // another user's
    sockets.Open(kUdp, 6000, 0, {me, 3003});
    sockets.Open(kUdp, 6001, 0, {me, 9009});  // ours, held by no process we see
    Start();
    struct Case {
        PacketFlow flow;
        std::string column;
        std::string tooltip;
    };
    // Port 7000 has no socket, so that end is "?"; uid 65534 is another user and shows as that
    // user's name; port 6001 is ours but inode 9009 has no process, so it shows our own user name
    // in brackets.
    const Case cases[] = {
        {Flow(kTcp, 40000, 8080), "curl (41)", "From: curl (41)\nTo: named-server (300)"},
        {Flow(kTcp, 8080, 40000), "named-server (300)", "From: named-server (300)\nTo: curl (41)"},
        {Flow(kUdp, 6000, 5353), "udp-client (52)", "From: udp-client (52)\nTo: [nobody]"},
        {Flow(kUdp, 7000, 5353), "[nobody]", "From: ?\nTo: [nobody]"},
        {Flow(kUdp, 6001, 7000), "[" + UserNames().NameOf(me) + "]", "From: [" + UserNames().NameOf(me) + "]\nTo: ?"},
        {Flow(kUdp, 7001, 7002), "?", "From: ?\nTo: ?"},
    };
    for (const auto& c : cases) {
        const ProgramLabels labels = Resolve(c.flow);
        EXPECT_EQ(labels.column, c.column);
        EXPECT_EQ(labels.tooltip, c.tooltip);
    }
}

// A flood of new flows: the questions keep to the bucket, every flow ends
// published (those past the time limit unasked, as "?"), none stays pending.
TEST_F(ProgramResolverTest, AFloodOfNewFlowsKeepsToTheQuestionLimit)
{
    ProgramResolverLimits limits;
    limits.queriesPerSecond = 200;
    limits.burst = 20;
    limits.giveUpAfter = 200ms;
    const auto begin = ProgramResolver::Clock::now();
    Start(limits);
    std::vector<FlowKey> flows;
    // 500 distinct UDP flows arrive far faster than the bucket refills.
    for (std::uint16_t port = 10000; port < 10500; ++port) {
        flows.push_back(Flow(kUdp, port, 53).key);
        HandOver(Flow(kUdp, port, 53));
    }
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(flows.begin(), flows.end(),
                           [&](const FlowKey& key) { return table.Lookup(key).state == FlowState::Resolved; });
    }));
    const std::chrono::duration<double> elapsed = ProgramResolver::Clock::now() - begin;
    const ProgramResolverStats stats = resolver->Stats();
    // The bucket allows at most the burst plus the refill over the elapsed time; the +1 absorbs
    // rounding.
    EXPECT_LE(static_cast<double>(stats.queries), limits.burst + elapsed.count() * limits.queriesPerSecond + 1);
    // In the 200 ms give-up window the bucket allows about 20 + 0.2 × 200 = 60 questions, far
    // fewer than 500 flows, so some must be given up.
    EXPECT_GT(stats.flowsGivenUp, 0U);
    // Every flow ends counted once, either named or unnamed; given-up flows fall among the
    // unnamed.
    EXPECT_EQ(stats.flowsNamed + stats.flowsUnnamed, flows.size());
}

TEST_F(ProgramResolverTest, AnEntryGoesWhenItsSocketClosesOrIsAnotherOne)
{
    ProgramResolverLimits limits;
    // A short recheck interval makes the resolver ask again about resolved entries soon enough for
    // the waits below.
    limits.recheckAfter = 30ms;
    sockets.Open(kUdp, 6000, 0, {::geteuid(), 3003});
    sockets.Open(kTcp, 40000, 8080, {::geteuid(), 2002});
    Start(limits);
    const PacketFlow udp = Flow(kUdp, 6000, 53);
    const PacketFlow tcp = Flow(kTcp, 40000, 8080);
    EXPECT_EQ(Resolve(udp).column, "udp-client (52)");
    EXPECT_EQ(Resolve(tcp).column, "curl (41)");

    sockets.Close(kUdp, 6000, 0);
    sockets.Open(kTcp, 40000, 8080, {::geteuid(), 1001});  // the ports reused by another socket
    EXPECT_TRUE(WaitUntil([&] { return table.Lookup(udp.key).state == FlowState::Absent; }));
    EXPECT_TRUE(WaitUntil([&] { return table.Lookup(tcp.key).state == FlowState::Absent; }));
    EXPECT_EQ(Resolve(udp).column, "?");
    EXPECT_EQ(Resolve(tcp).column, "named-server (300)");
    // A flow with no socket goes too, so that one opened later is found.
    sockets.Open(kUdp, 6000, 0, {::geteuid(), 3003});
    EXPECT_TRUE(WaitUntil([&] { return table.Lookup(udp.key).state == FlowState::Absent; }));
    EXPECT_EQ(Resolve(udp).column, "udp-client (52)");
    // At least three expiries: the closed UDP socket, the reused TCP ports, and the UDP flow whose
    // socket reopened.
    EXPECT_GE(resolver->Stats().expired, 3U);
}

// A receive thread's samples: the resolver counts every one of them and
// names the flows it did not know, so the flows' labels and traffic come
// without the receive thread looking anything up.
TEST_F(ProgramResolverTest, SamplesAreCountedAndTheirFlowsNamed)
{
    sockets.Open(kTcp, 40000, 8080, {::geteuid(), 2002});
    Start();
    const PacketFlow tcp = Flow(kTcp, 40000, 8080);
    const PacketFlow udp = Flow(kUdp, 7001, 7002);
    // Totals across the three samples: 300 + 50 + 100 = 450 bytes and 3 + 1 + 1 = 5 packets.
    const TrafficSample given[] = {
        {tcp, 300, 1'000'000'000, 3},
        {udp, 50, 1'000'000'001, 1},
        {tcp, 100, 1'000'000'002, 1},
    };
    for (const TrafficSample& sample : given)
        ASSERT_TRUE(samples->Push(sample));
    resolver->Nudge();
    ASSERT_TRUE(WaitUntil([&] {
        return table.Lookup(tcp.key).state == FlowState::Resolved && table.Lookup(udp.key).state == FlowState::Resolved;
    }));
    EXPECT_EQ(LabelsOf(table.Lookup(tcp.key), tcp.senderIsA, directory).column, "curl (41)");
    EXPECT_EQ(LabelsOf(table.Lookup(udp.key), udp.senderIsA, directory).column, "?");
    std::uint64_t packets = 0, bytes = 0;
    // Read at 1.5 s, after all three sample timestamps.
    for (const ProgramTrafficRow& row : traffic.Rows(table, directory, 1'500'000'000)) {
        packets += row.packetsIn + row.packetsOut;
        bytes += row.bytesIn + row.bytesOut;
    }
    EXPECT_EQ(packets, 5u);
    EXPECT_EQ(bytes, 450u);
    EXPECT_EQ(resolver->Stats().samplesDropped, 0u);
}

TEST(SpscRingTest, AFullRingDropsAndCounts)
{
    using Ring = SpscRing<FlowKey, 4096>;
    auto queue = std::make_unique<Ring>();
    // Filling exactly kCapacity entries must succeed; the next push is the first one refused.
    for (std::size_t n = 0; n < Ring::kCapacity; ++n)
        ASSERT_TRUE(queue->Push(Flow(kUdp, static_cast<std::uint16_t>(n), 1).key));
    EXPECT_FALSE(queue->Push(Flow(kUdp, 1, 2).key));
    EXPECT_EQ(queue->Dropped(), 1U);
    // Pop hands back the oldest entry, the one pushed with port 0, and frees a slot for the push
    // that follows.
    EXPECT_EQ(queue->Pop()->portA, 0);
    EXPECT_TRUE(queue->Push(Flow(kUdp, 1, 2).key));
}

}  // namespace
}  // namespace trawlet
