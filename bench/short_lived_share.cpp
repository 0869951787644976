// What share of short-lived sockets (a DNS query: send, read the answer,
// close) get their program named. In a network namespace of its own (needs
// root), a named Python resolver stand-in answers on 127.0.0.1:53 and a
// named Python client makes `count` queries, each from a new socket; a
// packet socket on lo hands every datagram to the program watch as the
// intake does, and at the end each query's flow is read back: named
// (the client's socket was found in time) or not. The server answers after
// `delay-ms`, as a resolver across a network would.
//
//   short_lived_share [count] [pause-ms] [delay-ms]

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "programs/ProgramResolver.h"
#include "programs/ProgramWatch.h"
#include "support/NetworkNamespace.h"

using namespace trawlet;

namespace {

pid_t StartPython(const std::string& script)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    const int pauseMs = argc > 2 ? std::atoi(argv[2]) : 10;
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 0;
    const std::string reason = testing::EnterOwnNetworkNamespace();
    if (!reason.empty()) {
        std::fprintf(stderr, "short_lived_share: %s\n", reason.c_str());
        return 2;
    }
    const int capture = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sockaddr_ll lo{};
    lo.sll_family = AF_PACKET;
    lo.sll_protocol = htons(ETH_P_ALL);
    lo.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    if (capture < 0 || ::bind(capture, reinterpret_cast<sockaddr*>(&lo), sizeof lo) != 0) {
        std::perror("short_lived_share: packet socket");
        return 2;
    }

    // As the program has it: the receive thread hands each flow's datagram
    // to the watch, whose resolver names it.
    ProgramWatch programs;
    programs.Start();
    if (!programs.Resolver().IsRunning())
        return 2;
    const FlowTable& table = programs.Flows();
    ProgramResolver& resolver = programs.Resolver();

    std::atomic<bool> capturing{true};
    std::mutex mutex;
    std::vector<PacketFlow> queries;
    std::thread receive([&] {
        std::uint8_t buffer[2048];
        while (capturing.load()) {
            pollfd wait{capture, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t got =
                ::recvfrom(capture, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // On loopback each packet passes out and in: take it once.
            if (got < 28 || from.sll_pkttype == PACKET_OUTGOING || ntohs(from.sll_protocol) != ETH_P_IP)
                continue;
            const auto* ip = reinterpret_cast<const iphdr*>(buffer);
            if (ip->protocol != IPPROTO_UDP)
                continue;
            const auto* udp = reinterpret_cast<const udphdr*>(buffer + ip->ihl * 4);
            std::array<std::uint8_t, 4> source, destination;
            std::memcpy(source.data(), &ip->saddr, 4);
            std::memcpy(destination.data(), &ip->daddr, 4);
            const PacketFlow flow =
                FlowOfPacket(IPPROTO_UDP, source, ntohs(udp->source), destination, ntohs(udp->dest));
            const TrafficSample sample{flow, static_cast<std::uint64_t>(got), 0, 1};
            programs.Count(std::span<const TrafficSample>(&sample, 1));
            if (ntohs(udp->dest) == 53) {
                const std::scoped_lock lock(mutex);
                queries.push_back(flow);
            }
        }
    });
    // As a list would: each query's row is settled once, when its flow is
    // first published (entries of closed sockets expire again later).
    std::vector<FlowLookup> settled;
    std::thread watch([&] {
        while (capturing.load()) {
            {
                const std::scoped_lock lock(mutex);
                settled.resize(queries.size());
                for (std::size_t i = 0; i < queries.size(); ++i) {
                    if (settled[i].state != FlowState::Resolved)
                        settled[i] = table.Lookup(queries[i].key);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    const pid_t server = StartPython(
        "import ctypes, socket, time\n"
        "ctypes.CDLL(None).prctl(15, b'tw-dns', 0, 0, 0)\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        "s.bind(('127.0.0.1', 53))\n"
        "while True:\n"
        "    q, peer = s.recvfrom(512)\n"
        "    time.sleep(" +
        std::to_string(delayMs / 1000.0) +
        ")\n"
        "    s.sendto(q, peer)\n");
    ::usleep(500'000);  // the server is up before the first query
    const pid_t client = StartPython(
        "import ctypes, socket, time\n"
        "ctypes.CDLL(None).prctl(15, b'tw-client', 0, 0, 0)\n"
        "for i in range(" +
        std::to_string(count) +
        "):\n"
        "    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        "    s.sendto(b'q' * 30, ('127.0.0.1', 53))\n"
        "    s.recvfrom(512)\n"
        "    s.close()\n"
        "    time.sleep(" +
        std::to_string(pauseMs / 1000.0) + ")\n");
    ::waitpid(client, nullptr, 0);
    std::this_thread::sleep_for(ProgramResolverLimits{}.giveUpAfter + std::chrono::milliseconds(500));
    capturing = false;
    receive.join();
    watch.join();
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    programs.Stop();

    int named = 0, unnamed = 0, unresolved = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const PacketFlow& query = queries[i];
        const FlowLookup found = i < settled.size() ? settled[i] : FlowLookup{};
        if (found.state != FlowState::Resolved) {
            ++unresolved;
            continue;
        }
        const ProgramId sender = query.senderIsA ? found.owners.a : found.owners.b;
        const ProgramIdentity* identity = programs.Programs().Find(sender);
        if (identity != nullptr && identity->name == "tw-client")
            ++named;
        else
            ++unnamed;
    }
    const ProgramResolverStats stats = resolver.Stats();
    std::printf(
        "queries seen %zu: client named %d (%.1f %%), not named %d, not resolved %d; questions %llu, "
        "scans %llu\n",
        queries.size(), named, queries.empty() ? 0.0 : 100.0 * named / double(queries.size()), unnamed, unresolved,
        static_cast<unsigned long long>(stats.queries), static_cast<unsigned long long>(stats.scans));
    return 0;
}
