// Datagrams per second through the intake into a store, the window side
// replaced by an observer that does nothing; and heap allocations per datagram,
// counted by this program's operator new and by the packet pool (whose
// blocks come from malloc when it has none to use again).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "packets/PacketIntake.h"
#include "packets/PacketLog.h"
#include "packets/PacketPool.h"
#include "packets/PacketStore.h"
#include "programs/ProgramWatch.h"
#include "support/DatagramBuilder.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// GCC 12 pairs the inlined free() below with the operator new it sees at the
// call site and warns of a mismatch; the pair is this program's own, and
// matches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace trawlet {
namespace {

struct Ignore final : PacketStoreObserver {
    void PacketAdded(const CapturedPacket&, std::uint64_t) override {}
    void OldestEvicted(std::uint64_t) override {}
} ignore;

std::vector<std::uint8_t> ReceiveBuffer(bool tcp)
{
    using testing::DatagramBuilder;
    const std::string data(64, 'x');
    const auto d = tcp ? DatagramBuilder(6, {10, 1, 2, 3}, {10, 4, 5, 6}).Tcp(51000, 443).Bytes(data).Build()
                       : DatagramBuilder(17, {10, 1, 2, 3}, {10, 4, 5, 6}).Udp(51000, 53).Bytes(data).Build();
    std::vector<std::uint8_t> buffer(4096, 0);
    std::copy(d.begin(), d.end(), buffer.begin());
    return buffer;
}

// The receive thread's way: the datagrams of a ring block gathered, then
// handed to the store together (`perBlock` of them; 1: one at a time).
void Run(benchmark::State& state, PacketIntake& intake, PacketStore& store, bool tcp, int perBlock = 64,
         bool newFlows = false)
{
    auto full = ReceiveBuffer(tcp);
    const auto count = static_cast<std::int32_t>(20 + (tcp ? 20 : 8) + 64);
    // As the listener hands it over: the datagram's bytes, nothing behind.
    const std::span<const std::uint8_t> datagram(full.data(), static_cast<std::size_t>(count));
    // Warmed up: the store full and the pool holding what it lets go.
    for (int i = 0; i < 2000; ++i)
        intake.Take(ReceivedDatagram::Of(datagram, count), store);
    const long before = allocations.load();
    const std::uint64_t poolBefore = packet_pool::HeapAllocations();
    int inBlock = 0;
    std::uint32_t flow = 0;
    for (auto _ : state) {
        if (newFlows) {
            // A flow of its own: the source address's last two bytes and
            // the source port counted on.
            ++flow;
            full[14] = static_cast<std::uint8_t>(flow >> 8);
            full[15] = static_cast<std::uint8_t>(flow);
            full[20] = static_cast<std::uint8_t>(0x80 | (flow >> 24));
            full[21] = static_cast<std::uint8_t>(flow >> 16);
        }
        intake.Gather(ReceivedDatagram::Of(datagram, count), store);
        if (++inBlock == perBlock) {
            intake.HandOver(store);
            inBlock = 0;
        }
    }
    intake.HandOver(store);
    state.SetItemsProcessed(state.iterations());
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["allocs/packet"] = static_cast<double>(allocations.load() - before) / iterations;
    state.counters["pool heap/packet"] = static_cast<double>(packet_pool::HeapAllocations() - poolBefore) / iterations;
}

void BM_IntakeDefaultRules(benchmark::State& state)
{
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    PacketStore store({&ignore});
    Run(state, intake, store, state.range(0) == 1, static_cast<int>(state.range(1)));
}
// Per block: 64 small datagrams fill some 8 KiB of a ring block; 1 is the
// store taken once per packet.
BENCHMARK(BM_IntakeDefaultRules)->ArgNames({"tcp", "perBlock"})->ArgsProduct({{0, 1}, {1, 64}});

// The same with the program watch: each block's samples (a flow's datagrams
// as one) handed to the resolver, which counts them and names their flows
// (no socket answers here, so no netlink question and no /proc scan).
// newFlows: every datagram a flow of its own, as in a port scan.
struct NoSockets final : SocketOwnerSource {
    std::optional<SocketOwner> Find(std::uint8_t, const SocketEndpoint&, const SocketEndpoint&) override
    {
        return std::nullopt;
    }
};

void BM_IntakeWatchingPrograms(benchmark::State& state)
{
    NoSockets sockets;
    ProgramWatch watch(&sockets);
    watch.Start();
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    intake.WatchPrograms(&watch);
    PacketStore store({&ignore});
    Run(state, intake, store, state.range(0) == 1, 64, state.range(1) == 1);
    watch.Stop();
    state.counters["samples dropped/packet"] =
        static_cast<double>(watch.Resolver().Stats().samplesDropped) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IntakeWatchingPrograms)->ArgNames({"tcp", "newFlows"})->ArgsProduct({{0, 1}, {0, 1}});

// The baseline of the new flows: the same datagrams without the watch.
void BM_IntakeNewFlows(benchmark::State& state)
{
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    PacketStore store({&ignore});
    Run(state, intake, store, false, 64, true);
}
BENCHMARK(BM_IntakeNewFlows);

// 100 specific rules of each kind that the packet does not hit, then the
// defaults: every match walks the whole list.
void BM_IntakeHundredRules(benchmark::State& state)
{
    PacketIntake intake;
    FilterSet& filters = intake.Filters();
    for (int i = 0; i < 100; ++i) {
        filters.ipRules.Add("172.16." + std::to_string(i) + ".*", 0);
        filters.portRules.Add(static_cast<std::uint16_t>(1000 + i), 0);
    }
    AddDefaultRules(filters);
    PacketStore store({&ignore});
    Run(state, intake, store, false);
}
BENCHMARK(BM_IntakeHundredRules);

// An offload super-packet: 70,000 bytes reported, the 65,535 the receive
// buffer holds copied into the packet.
void BM_IntakeSuperPacket(benchmark::State& state)
{
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    PacketStore store({&ignore});
    std::vector<std::uint8_t> buffer(65535, 'x');
    const auto d = testing::DatagramBuilder(6, {10, 1, 2, 3}, {10, 4, 5, 6}).Tcp(51000, 443).Build();
    std::copy(d.begin(), d.end(), buffer.begin());
    buffer[2] = buffer[3] = 0;  // big-TCP's total length
    for (auto _ : state)
        intake.Take(ReceivedDatagram::Of(buffer, 70000), store);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 65535);
}
BENCHMARK(BM_IntakeSuperPacket);

void BM_IntakeLogging(benchmark::State& state)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/trawlet-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    {
        PacketLog log(LocalTimeNow, (dir / "PacketLog.txt").string());
        log.SetEnabled(true);
        PacketStore store({&log, &ignore});
        Run(state, intake, store, true);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_IntakeLogging);

}  // namespace
}  // namespace trawlet
