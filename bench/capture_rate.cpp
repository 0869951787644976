// capture_rate: how much of a bounded UDP flood to 127.0.0.1 the real
// RawListener -> intake -> store pipeline gets, beside what tcpdump gets of
// the same flood when it is installed.
//
//   capture_rate [count] [payload bytes] [datagrams per second] [destination]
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

#include "capture/RawListener.h"
#include "filters/FilterSet.h"
#include "packets/PacketIntake.h"
#include "packets/PacketStore.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint16_t kFloodPort = 40123;

std::atomic<std::uint64_t> delivered{0};
std::atomic<std::uint64_t> stored{0};
trawlet::PacketStore* store = nullptr;

void CountStored(const trawlet::CapturedPacket* packet)
{
    if (packet != nullptr) {
        stored.fetch_add(1, std::memory_order_relaxed);
    }
}

void OnDatagram(const std::uint8_t* bytes, std::int32_t count)
{
    const std::size_t header = (bytes[0] & 0x0F) * 4u;
    if (count > 0 && bytes[9] == IPPROTO_UDP && (bytes[header + 2] << 8 | bytes[header + 3]) == kFloodPort) {
        delivered.fetch_add(1, std::memory_order_relaxed);
    }
    trawlet::IntakeDatagram(*store, std::span<const std::uint8_t>(bytes, trawlet::RawListener::kBufferSize), count);
}

bool EnterOwnNamespace()
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) {
        close(fd);
    }
    if (!up) {
        std::perror("bringing lo up");
    }
    return up;
}

void PinToCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu % static_cast<int>(std::thread::hardware_concurrency()), &set);
    sched_setaffinity(0, sizeof set, &set);
}

std::string FindTcpdump()
{
    for (const char* path : {"/usr/bin/tcpdump", "/usr/sbin/tcpdump"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// tcpdump on the same flood, incoming copies only (loopback shows each
// datagram leaving and arriving).
struct Tcpdump {
    pid_t pid = -1;
    int errorPipe = -1;
    std::string output;

    bool Start(const std::string& path)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            PinToCpu(0);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[0]);
            const std::string filter = "udp and dst port " + std::to_string(kFloodPort);
            execl(path.c_str(), "tcpdump", "-i", "lo", "-n", "-Q", "in", "-w", "/dev/null", filter.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        errorPipe = pipeEnds[0];
        // Ready once it says it is listening.
        const auto limit = Clock::now() + 5s;
        while (output.find("listening on") == std::string::npos && Clock::now() < limit) {
            if (!ReadSome(100)) {
                break;
            }
        }
        return output.find("listening on") != std::string::npos;
    }

    bool ReadSome(int timeoutMs)
    {
        pollfd one{errorPipe, POLLIN, 0};
        if (poll(&one, 1, timeoutMs) <= 0) {
            return true;
        }
        char chunk[512];
        const ssize_t got = read(errorPipe, chunk, sizeof chunk);
        if (got <= 0) {
            return false;
        }
        output.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    void Finish()
    {
        kill(pid, SIGINT);
        while (ReadSome(1000)) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                while (ReadSome(100) && output.find("dropped by kernel") == std::string::npos) {
                }
                break;
            }
        }
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
        close(errorPipe);
    }

    long Count(const char* what) const
    {
        std::smatch match;
        const std::regex pattern(std::string("(\\d+) packets? ") + what);
        return std::regex_search(output, match, pattern) ? std::stol(match[1]) : -1;
    }
};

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

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 200000;
    const long payloadSize = argc > 2 ? std::atol(argv[2]) : 64;
    const long rate = argc > 3 ? std::atol(argv[3]) : 200000;
    const std::string destination = argc > 4 ? argv[4] : "127.0.0.1";

    in_addr target{};
    if (inet_pton(AF_INET, destination.c_str(), &target) != 1 || (ntohl(target.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "capture_rate: refusing destination %s: only 127.0.0.0/8\n", destination.c_str());
        return 2;
    }
    if (count <= 0 || payloadSize < 0 || payloadSize > 65000 || rate <= 0) {
        std::fprintf(stderr, "usage: capture_rate [count] [payload bytes] [datagrams per second] [127.x.y.z]\n");
        return 2;
    }
    if (!EnterOwnNamespace()) {
        std::fprintf(stderr, "capture_rate: needs a network namespace of its own (run as root)\n");
        return 1;
    }
    // In a fresh namespace only 127.0.0.1 is on lo; other loopback
    // addresses are routed there but not held.
    const std::string listenAddress = "127.0.0.1";

    // A bound port: otherwise each datagram draws an ICMP reply.
    const int sink = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sinkAddress{};
    sinkAddress.sin_family = AF_INET;
    sinkAddress.sin_port = htons(kFloodPort);
    sinkAddress.sin_addr = target;
    if (bind(sink, reinterpret_cast<sockaddr*>(&sinkAddress), sizeof sinkAddress) != 0) {
        std::perror("binding the flood's port");
        return 1;
    }

    Tcpdump tcpdump;
    const std::string tcpdumpPath = FindTcpdump();
    const bool withTcpdump = !tcpdumpPath.empty() && tcpdump.Start(tcpdumpPath);

    trawlet::FilterSet filters;
    trawlet::AddDefaultRules(filters);
    trawlet::PacketStore packetStore(CountStored, &filters);
    store = &packetStore;

    PinToCpu(0);  // the receive thread inherits it
    trawlet::RawListener listener(OnDatagram);
    if (!listener.Start(listenAddress, 0)) {
        std::fprintf(stderr, "capture_rate: cannot listen on %s:\n%s\n", listenAddress.c_str(),
                     listener.GetErrorText().c_str());
        return 1;
    }
    std::this_thread::sleep_for(100ms);

    long sent = 0;
    double seconds = 0;
    std::thread sender([&] {
        PinToCpu(1);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&sinkAddress), sizeof sinkAddress);
        std::vector<char> payload(static_cast<std::size_t>(payloadSize), 'x');
        const auto start = Clock::now();
        const double interval = 1e9 / static_cast<double>(rate);
        for (long i = 0; i < count; ++i) {
            const auto due = start + std::chrono::nanoseconds(static_cast<long>(static_cast<double>(i) * interval));
            while (Clock::now() < due) {
            }
            if (send(fd, payload.data(), payload.size(), 0) >= 0) {
                ++sent;
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        close(fd);
    });
    sender.join();
    WaitForQuiet();

    std::uint32_t kernelPackets = 0;
    std::uint32_t kernelDrops = 0;
    listener.ReadStatistics(kernelPackets, kernelDrops);
    listener.Stop();
    if (withTcpdump) {
        // tcpdump hands over a ring block only when it is full or after its
        // one-second timeout; stopping it earlier loses the last block.
        std::this_thread::sleep_for(1500ms);
        tcpdump.Finish();
    }

    std::printf("offered:   %ld datagrams of %ld payload bytes at %ld/s (sent %ld in %.3f s = %.0f/s)\n", count,
                payloadSize, rate, sent, seconds, seconds > 0 ? static_cast<double>(sent) / seconds : 0.0);
    std::printf("trawlet:   delivered %llu (%.3f %%), stored %llu, kernel saw %u, kernel dropped %u\n",
                static_cast<unsigned long long>(delivered.load()), Percent(static_cast<double>(delivered.load()), static_cast<double>(sent)),
                static_cast<unsigned long long>(stored.load()), kernelPackets, kernelDrops);
    if (withTcpdump) {
        const long captured = tcpdump.Count("captured");
        std::printf("tcpdump:   captured %ld (%.3f %%), received by filter %ld, dropped by kernel %ld\n", captured,
                    Percent(static_cast<double>(captured), static_cast<double>(sent)), tcpdump.Count("received by filter"),
                    tcpdump.Count("dropped by kernel"));
    } else {
        std::printf("tcpdump:   not installed, no comparison\n");
    }
    close(sink);
    return 0;
}
