/*
 * Helpers for a benchmark that floods loopback with UDP: they parse options, move into a private
 * network namespace with lo brought up, pin threads to CPUs, bind a sink on the flood's port, and
 * send a paced flood. The flood goes either through one connected UDP socket or as hand-built IPv4
 * datagrams on a raw socket, each with a source of its own. Tcpdump runs tcpdump as a child and
 * captures its stderr. The calls go in order: StartIfInstalled waits for "listening on",
 * StopAfterLastBlock ends it and collects its closing statistics, and only then can Count and
 * PrintComparison read those numbers.
 */
#include "LoopbackFlood.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

namespace trawlet::bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool ParseFloodOptions(int argc, char** argv, int first, FloodOptions& options)
{
    // An index past argc yields nullptr, so any trailing argument left out keeps its default from
    // FloodOptions.
    auto arg = [&](int i) { return first + i < argc ? argv[first + i] : nullptr; };
    if (arg(0))
        options.count = std::atol(arg(0));
    if (arg(1))
        options.payloadSize = std::atol(arg(1));
    if (arg(2))
        options.rate = std::atol(arg(2));
    const std::string destination = arg(3) ? arg(3) : "127.0.0.1";
    if (inet_pton(AF_INET, destination.c_str(), &options.target) != 1 || (ntohl(options.target.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "refusing destination %s: only 127.0.0.0/8\n", destination.c_str());
        return false;
    }
    const std::string flows = arg(4) ? arg(4) : "one";
    options.newFlows = flows == "new";
    // atol gives 0 for non-numeric text, so a garbled count or rate fails here. The 65000 cap
    // keeps 20 + 8 + payload within the IPv4 16-bit total length used by the raw path.
    if (options.count <= 0 || options.payloadSize < 0 || options.payloadSize > 65000 || options.rate <= 0 ||
        (flows != "one" && flows != "new")) {
        std::fprintf(stderr, "arguments: [count] [payload bytes] [datagrams per second] [127.x.y.z] [one|new]\n");
        return false;
    }
    return true;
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
    // The flags are read first so that OR-ing in IFF_UP keeps the rest. If the socket or the read
    // fails, the && skips the write.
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
    // The index wraps at the core count: cpu 1 on a one-core machine becomes 0. The result of
    // sched_setaffinity is ignored.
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

int BindFloodSink(const FloodOptions& options)
{
    const int sink = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kFloodPort);
    address.sin_addr = options.target;
    if (bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("binding the flood's port");
        close(sink);
        return -1;
    }
    return sink;
}

namespace {

// A new flow for every datagram: source address and port counted on from
// 127.1.0.0:20000, 2.6 billion flows before one comes again.
FloodResult SendNewFlows(const FloodOptions& options)
{
    FloodResult result;
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd < 0) {
        std::perror("a raw socket for new flows");
        return result;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = options.target;
    // A 20-byte IPv4 header with no options, then the 8-byte UDP header, then the payload: a
    // payload of 64 makes 92 bytes.
    const auto size = static_cast<std::size_t>(20 + 8 + options.payloadSize);
    std::vector<unsigned char> datagram(size, 'x');
    const auto put16 = [&](std::size_t at, unsigned value) {
        datagram[at] = static_cast<unsigned char>(value >> 8);
        datagram[at + 1] = static_cast<unsigned char>(value);
    };
    // 0x45 is version 4 with a header of 5 32-bit words. Offset 6 = 0x4000 sets don't-fragment,
    // and byte 8 is the TTL.
    datagram[0] = 0x45;
    datagram[1] = 0;
    put16(2, static_cast<unsigned>(size));
    put16(4, 0);  // the kernel numbers it
    put16(6, 0x4000);
    datagram[8] = 64;
    datagram[9] = IPPROTO_UDP;
    put16(10, 0);  // the kernel sums it
    // Bytes 16-19 hold the destination. options.target is already in network order, so it is
    // copied as is.
    std::memcpy(&datagram[16], &options.target, 4);
    // The UDP destination port sits at offset 22. The source port at 20 is rewritten for each
    // datagram, and the length at 24 is 8 + payload.
    put16(22, kFloodPort);
    put16(24, static_cast<unsigned>(size - 20));
    put16(26, 0);  // no UDP checksum
    const auto start = Clock::now();
    const double interval = 1e9 / static_cast<double>(options.rate);
    for (long i = 0; i < options.count; ++i) {
        // Each due time is measured from start (i × interval) rather than from the previous send,
        // so a late send does not push the later ones back. At 200000/s the interval is 5000 ns
        // and datagram 3 is due at 15 µs. The empty loop spins rather than sleeps.
        const auto due = start + std::chrono::nanoseconds(static_cast<long>(static_cast<double>(i) * interval));
        while (Clock::now() < due) {
        }
        const auto host = static_cast<unsigned>(i % 65536);
        datagram[12] = 127;
        datagram[13] = 1;
        datagram[14] = static_cast<unsigned char>(host >> 8);
        datagram[15] = static_cast<unsigned char>(host);
        put16(20, 20000 + static_cast<unsigned>(i / 65536 % 40000));
        // Failed sends are not counted, so sent can fall short of count.
        if (sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address) >= 0)
            ++result.sent;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    return result;
}

}  // namespace

FloodResult SendFlood(const FloodOptions& options)
{
    if (options.newFlows)
        return SendNewFlows(options);
    FloodResult result;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kFloodPort);
    address.sin_addr = options.target;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting fixes the destination so that send needs no address. The result is not checked.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::vector<char> payload(static_cast<std::size_t>(options.payloadSize), 'x');
    const auto start = Clock::now();
    const double interval = 1e9 / static_cast<double>(options.rate);
    for (long i = 0; i < options.count; ++i) {
        const auto due = start + std::chrono::nanoseconds(static_cast<long>(static_cast<double>(i) * interval));
        while (Clock::now() < due) {
        }
        if (send(fd, payload.data(), payload.size(), 0) >= 0)
            ++result.sent;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    return result;
}

bool Tcpdump::Start(const std::string& path)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    // In the child, stderr is redirected into the pipe, because that is where tcpdump writes
    // "listening on" and its final counts. Captured packets go to /dev/null. If exec fails, _exit
    // closes the write end, ReadSome sees EOF and Start returns false.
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

bool Tcpdump::ReadSome(int timeoutMs)
{
    pollfd one{errorPipe, POLLIN, 0};
    // A timeout or poll error returns true, meaning "keep waiting". Only EOF or a read error
    // returns false.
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

void Tcpdump::Finish()
{
    // SIGINT makes tcpdump print its counts and exit. Once the child is reaped, the pipe is
    // drained until the "dropped by kernel" line arrives or the pipe ends. If the pipe closes
    // first, the blocking waitpid below reaps the child.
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

long Tcpdump::Count(const char* what) const
{
    std::smatch match;
    // For what = "captured", the pattern matches both "1 packet captured" and "123 packets
    // captured" (giving 123). It returns -1 when tcpdump printed no such line.
    const std::regex pattern(std::string("(\\d+) packets? ") + what);
    return std::regex_search(output, match, pattern) ? std::stol(match[1]) : -1;
}

bool Tcpdump::StartIfInstalled()
{
    const std::string path = FindTcpdump();
    // running is set only when tcpdump exists and reported listening. Both the stop and the print
    // steps check it.
    running = !path.empty() && Start(path);
    return running;
}

void Tcpdump::StopAfterLastBlock()
{
    if (!running)
        return;
    // tcpdump hands over a ring block only when it is full or after its
    // one-second timeout; stopping it earlier loses the last block.
    std::this_thread::sleep_for(1500ms);
    Finish();
}

void Tcpdump::PrintComparison(long sent) const
{
    if (!running) {
        std::printf("tcpdump:   not installed, no comparison\n");
        return;
    }
    const long captured = Count("captured");
    std::printf("tcpdump:   captured %ld (%.3f %%), received by filter %ld, dropped by kernel %ld\n", captured,
                Percent(static_cast<double>(captured), static_cast<double>(sent)), Count("received by filter"),
                Count("dropped by kernel"));
}

void PrintOffered(const FloodOptions& options, const FloodResult& flood)
{
    // The achieved rate is sent / seconds, or 0 when no time was measured.
    std::printf("offered:   %ld datagrams of %ld payload bytes at %ld/s (sent %ld in %.3f s = %.0f/s)\n", options.count,
                options.payloadSize, options.rate, flood.sent, flood.seconds,
                flood.seconds > 0 ? static_cast<double>(flood.sent) / flood.seconds : 0.0);
}

double Percent(double part, double whole)
{
    // A zero or negative whole gives 0 instead of a division by zero.
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

}  // namespace trawlet::bench
