// What naming the program behind each packet costs: a flow-table lookup,
// hit or miss (the resolver's and the window's); what handing a block's
// samples to the watch costs the receive thread; and what the resolver does
// under a flood of new flows (20,000 a second): how many socket-diagnostics
// questions it asks (it must keep to its limit) and what share of the flows
// it gets to ask about before giving up on them.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "programs/FlowTable.h"
#include "programs/ProgramResolver.h"
#include "programs/ProgramTraffic.h"
#include "programs/ProgramWatch.h"

namespace trawlet {
namespace {

using Clock = std::chrono::steady_clock;

// This thread's CPU time: on a busy machine, wall time would count the
// moments the thread was not running at all.
std::chrono::nanoseconds ThreadCpu()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

FlowKey FlowNumber(std::uint32_t n)
{
    return FlowOfPacket(17,
                        {10, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                         static_cast<std::uint8_t>(n)},
                        static_cast<std::uint16_t>(1024 + n % 60000), {192, 0, 2, 1}, 53)
        .key;
}

// One long flow: every packet hits the same resolved entry.
void BM_FlowTableHitOneFlow(benchmark::State& state)
{
    FlowTable table;
    const FlowKey key = FlowNumber(1);
    table.InsertPending(key);
    table.Resolve(key, {2, kProgramNone});
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Lookup(key));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlowTableHitOneFlow);

// Packets spread over many resolved flows: the table no longer fits the cache.
void BM_FlowTableHitManyFlows(benchmark::State& state)
{
    FlowTable table;
    const auto flows = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t n = 0; n < flows; ++n) {
        table.InsertPending(FlowNumber(n));
        table.Resolve(FlowNumber(n), {2, kProgramNone});
    }
    std::uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Lookup(FlowNumber(n)));
        n = (n * 7919 + 1) % flows;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlowTableHitManyFlows)->Arg(1000)->Arg(40000);

// A flow nobody asked about yet: the resolver's look-up of a sample's flow
// before it requests it, as under a flood of new flows.
void BM_FlowTableMiss(benchmark::State& state)
{
    FlowTable table;
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Lookup(FlowNumber(n++)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlowTableMiss);

// The resolver's count of every sample for the Programs window: a short
// lock and a flow's counters, one long flow or many.
void BM_TrafficCount(benchmark::State& state)
{
    ProgramTraffic traffic;
    const auto flows = static_cast<std::uint32_t>(state.range(0));
    std::vector<PacketFlow> packets;
    for (std::uint32_t n = 0; n < flows; ++n)
        packets.push_back({FlowNumber(n), n % 2 == 0});
    std::int64_t now = 1'700'000'000'000'000'000;
    std::size_t n = 0;
    for (auto _ : state) {
        traffic.Count(packets[n], 100, now);
        now += 10'000;
        n = n + 1 == packets.size() ? 0 : n + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrafficCount)->Arg(1)->Arg(10000);

// 100,000 packets a second of one long flow, plus `range(0)` new flows a
// second (each one packet), for two seconds, handed to the watch as the
// intake does (a block's samples at once, a flow's packets as one sample),
// against the real resolver and the kernel's socket diagnostics (the flows
// have no socket here, so each question is answered "none"). Counters: the
// receive thread's cost per packet, the questions per second, and the share
// of new flows that were asked about rather than given up at the time
// limit. The cost per packet is this thread's CPU time, the clock read
// included (some 20 ns a batch).
void BM_ResolverUnderNewFlows(benchmark::State& state)
{
    const auto newPerSecond = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        const ProgramResolverLimits limits;
        ProgramWatch watch(nullptr, limits);
        watch.Start();
        const PacketFlow longFlow{FlowNumber(0xFFFFFF), true};
        const auto begin = Clock::now();
        const auto length = std::chrono::seconds(2);
        std::chrono::nanoseconds spent{};
        std::uint64_t packets = 0;
        std::uint32_t flows = 0;
        std::vector<TrafficSample> block;
        for (int tick = 1; Clock::now() - begin < length; ++tick) {
            // A millisecond's worth of packets at once, then wait for the next.
            const auto start = ThreadCpu();
            const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
            block.clear();
            block.push_back({longFlow, 100 * 92, now, 100});
            for (std::uint32_t f = 0; f < newPerSecond / 1000; ++f)
                block.push_back({{FlowNumber(flows++), true}, 92, now, 1});
            benchmark::DoNotOptimize(watch.Count(block));
            spent += ThreadCpu() - start;
            packets += 100 + newPerSecond / 1000;
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(tick));
        }
        const std::chrono::duration<double> elapsed = Clock::now() - begin;
        const std::uint64_t queriesDuringFlood = watch.Resolver().Stats().queries;
        // Let every pending flow reach its end before counting.
        std::this_thread::sleep_for(limits.giveUpAfter + std::chrono::milliseconds(100));
        watch.Stop();
        const ProgramResolverStats stats = watch.Resolver().Stats();
        const double published = static_cast<double>(stats.flowsNamed + stats.flowsUnnamed);
        state.counters["ns/packet"] = std::chrono::duration<double, std::nano>(spent).count() / double(packets);
        state.counters["queries/s"] = static_cast<double>(queriesDuringFlood) / elapsed.count();
        state.counters["query limit/s"] = limits.queriesPerSecond;
        state.counters["flows"] = flows;
        state.counters["asked share"] =
            published > 0 ? (published - static_cast<double>(stats.flowsGivenUp)) / published : 0;
        state.counters["refused"] = static_cast<double>(stats.flowsRefused + stats.samplesDropped);
    }
}
BENCHMARK(BM_ResolverUnderNewFlows)->Arg(0)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trawlet
