#pragma once

// What the capture-rate programs share: a network namespace of their own,
// CPU pinning, a bounded UDP flood to loopback, and tcpdump on the same flood
// for comparison.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace trawlet::bench {

constexpr std::uint16_t kFloodPort = 40123;

struct FloodOptions {
    long count = 200000;
    long payloadSize = 64;
    long rate = 200000;
    in_addr target{};
    // Every datagram of a flow of its own (source 127.1.0.0/16, ports
    // 20000-59999), sent through a raw socket: a port scan's or a busy
    // server's new flows.
    bool newFlows = false;
};

// Reads "[count] [payload bytes] [datagrams per second] [127.x.y.z]
// [one|new]" (one flow, or a new flow for every datagram); false (with a
// message) for anything else, any destination outside 127.0.0.0/8 included.
bool ParseFloodOptions(int argc, char** argv, int first, FloodOptions& options);

bool EnterOwnNamespace();
void PinToCpu(int cpu);

// Binds the flood's port so that no datagram draws an ICMP reply; returns
// the socket or -1.
int BindFloodSink(const FloodOptions& options);

struct FloodResult {
    long sent = 0;
    double seconds = 0;
};
// Sends the flood from the calling thread, paced to the rate.
FloodResult SendFlood(const FloodOptions& options);

std::string FindTcpdump();

// tcpdump on the same flood, incoming copies only (loopback shows each
// datagram leaving and arriving).
struct Tcpdump {
    pid_t pid = -1;
    int errorPipe = -1;
    bool running = false;
    std::string output;

    // Starts it on the flood when it is installed; false otherwise.
    bool StartIfInstalled();
    // Lets it hand over its last ring block, then stops it.
    void StopAfterLastBlock();
    // Its line beside ours: what it caught of `sent`.
    void PrintComparison(long sent) const;

    bool Start(const std::string& path);
    bool ReadSome(int timeoutMs);
    void Finish();
    long Count(const char* what) const;
};

double Percent(double part, double whole);

// The "offered:" line every capture-rate program opens its report with.
void PrintOffered(const FloodOptions& options, const FloodResult& flood);

}  // namespace trawlet::bench
