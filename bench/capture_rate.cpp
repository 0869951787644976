// capture_rate: how much of a bounded UDP flood to 127.0.0.1 the real
// RawListener -> intake -> store pipeline gets, beside what tcpdump gets of
// the same flood when it is installed.
//
//   capture_rate [--stall MS] [count] [payload bytes] [datagrams per second] [destination]
//
// --stall MS freezes both readers once, a third of the way into the flood:
// Trawlet's receive thread sleeps in its packet callback, tcpdump gets
// SIGSTOP and SIGCONT; the kernel keeps filling each one's ring meanwhile.
//
// Runs in a network namespace of its own, so it sees only its own flood and
// never touches the machine's interfaces; refuses any destination outside
// 127.0.0.0/8. The sender and the receive thread sit on different cores.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackFlood.h"
#include "capture/RawListener.h"
#include "filters/FilterSet.h"
#include "packets/PacketIntake.h"
#include "packets/PacketStore.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using namespace trawlet::bench;

std::atomic<std::uint64_t> delivered{0};
std::atomic<std::uint64_t> stored{0};
std::atomic<long> stallMs{0};  // set when the receive thread is to freeze once
struct CountStored final : trawlet::PacketStoreObserver {
    void PacketAdded(const trawlet::CapturedPacket&, std::uint64_t) override
    {
        stored.fetch_add(1, std::memory_order_relaxed);
    }
    void OldestEvicted(std::uint64_t) override {}
};

void OnDatagram(const trawlet::ReceivedDatagram& datagram)
{
    const std::uint8_t* bytes = datagram.buffer.data();
    const std::int32_t count = datagram.count;
    if (const long stall = stallMs.exchange(0, std::memory_order_relaxed); stall > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    const std::size_t header = (bytes[0] & 0x0F) * 4u;
    if (count > 0 && bytes[9] == IPPROTO_UDP && (bytes[header + 2] << 8 | bytes[header + 3]) == kFloodPort) {
        delivered.fetch_add(1, std::memory_order_relaxed);
    }
}

// Waits until nothing has been delivered for a while: the flood is over.
void WaitForQuiet()
{
    std::uint64_t last = delivered.load();
    auto quietSince = Clock::now();
    const auto limit = Clock::now() + 10s;
    while (Clock::now() < limit && Clock::now() - quietSince < 300ms) {
        std::this_thread::sleep_for(20ms);
        const std::uint64_t now = delivered.load();
        if (now != last) {
            last = now;
            quietSince = Clock::now();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long stall = 0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--stall") == 0) {
        stall = std::atol(argv[2]);
        first = 3;
    }
    FloodOptions options;
    if (!ParseFloodOptions(argc, argv, first, options))
        return 2;
    if (!EnterOwnNamespace()) {
        std::fprintf(stderr, "capture_rate: needs a network namespace of its own (run as root)\n");
        return 1;
    }
    // In a fresh namespace only 127.0.0.1 is on lo; other loopback
    // addresses are routed there but not held.
    const std::string listenAddress = "127.0.0.1";
    const int sink = BindFloodSink(options);
    if (sink < 0)
        return 1;

    Tcpdump tcpdump;
    tcpdump.StartIfInstalled();

    trawlet::PacketIntake intake;
    trawlet::AddDefaultRules(intake.Filters());
    CountStored countStored;
    trawlet::PacketStore packetStore({&countStored});

    PinToCpu(0);  // the receive thread inherits it
    auto source = std::make_shared<trawlet::LocalCaptureSource>();
    trawlet::RawListener listener(
        [&](const trawlet::ReceivedDatagram& datagram) {
            OnDatagram(datagram);
            intake.Gather(datagram, packetStore);
        },
        source, {}, [&] { intake.HandOver(packetStore); });
    if (!listener.Start()) {
        std::fprintf(stderr, "capture_rate: cannot listen on %s:\n%s\n", listenAddress.c_str(),
                     listener.GetErrorText().c_str());
        return 1;
    }
    std::this_thread::sleep_for(100ms);

    FloodResult flood;
    std::thread sender([&] {
        PinToCpu(1);
        flood = SendFlood(options);
    });
    std::thread freezer;
    if (stall > 0) {
        freezer = std::thread([&] {
            const auto third = std::chrono::microseconds(options.count * 1000000 / options.rate / 3);
            std::this_thread::sleep_for(third);
            stallMs.store(stall);
            if (tcpdump.pid > 0)
                kill(tcpdump.pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(stall));
            if (tcpdump.pid > 0)
                kill(tcpdump.pid, SIGCONT);
        });
    }
    sender.join();
    if (freezer.joinable())
        freezer.join();
    WaitForQuiet();

    std::uint32_t kernelPackets = 0;
    std::uint32_t kernelDrops = 0;
    source->ReadStatistics(kernelPackets, kernelDrops);
    listener.Stop();
    tcpdump.StopAfterLastBlock();

    const long sent = flood.sent;
    PrintOffered(options, flood);
    std::printf("trawlet:   delivered %llu (%.3f %%), stored %llu, kernel saw %u, kernel dropped %u\n",
                static_cast<unsigned long long>(delivered.load()),
                Percent(static_cast<double>(delivered.load()), static_cast<double>(sent)),
                static_cast<unsigned long long>(stored.load()), kernelPackets, kernelDrops);
    tcpdump.PrintComparison(sent);
    close(sink);
    return 0;
}
