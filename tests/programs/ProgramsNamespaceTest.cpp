// Real programs with known names talk over loopback and a veth pair in the
// test's own network namespace; the socket diagnostics and /proc must name
// each with its PID, another user's socket by that user, and a socket that
// has closed not at all.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "capture/CaptureNamespace.h"
#include "programs/ProcSocketIndex.h"
#include "programs/ProgramLabels.h"
#include "programs/ProgramResolver.h"
#include "programs/ProgramWatch.h"
#include "programs/SocketOwnerLookup.h"
#include "support/WaitUntil.h"

namespace trawlet {
namespace {

using testing::ChildProcess;
using namespace std::chrono_literals;

constexpr std::uint8_t kTcp = IPPROTO_TCP;
constexpr std::uint8_t kUdp = IPPROTO_UDP;
const std::array<std::uint8_t, 4> kLoopback{127, 0, 0, 1};
const std::array<std::uint8_t, 4> kVethHere{10, 23, 0, 1};
const std::array<std::uint8_t, 4> kVethThere{10, 23, 0, 2};

// Python that names itself first (prctl PR_SET_NAME), then runs `body`.
std::vector<std::string> NamedPython(const std::string& name, const std::string& body)
{
    return {"/usr/bin/python3", "-c",
            "import ctypes, socket, time\n"
            "ctypes.CDLL(None).prctl(15, b'" +
                name + "', 0, 0, 0)\n" + body};
}

const std::string kTcpServer =
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen()\n"
    "print(s.getsockname()[1], flush=True)\n"
    "c, peer = s.accept()\n"
    "print(peer[1], flush=True)\n"
    "time.sleep(60)\n";

// Unconnected and bound to the wildcard address by its first send.
const std::string kUdpClient =
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.sendto(b'hello', ('10.23.0.2', 9999))\n"
    "print(s.getsockname()[1], flush=True)\n"
    "time.sleep(60)\n";

const std::string kUdpBoundToLoopback =
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.bind(('127.0.0.1', 0))\n"
    "print(s.getsockname()[1], flush=True)\n"
    "time.sleep(60)\n";

// A datagram of the flow, as the receive thread hands it to the watch.
void HandOver(ProgramWatch& watch, const PacketFlow& flow)
{
    const TrafficSample sample{flow, 60, 0, 1};
    watch.Count(std::span<const TrafficSample>(&sample, 1));
}

std::uint16_t PortOf(const std::string& line)
{
    return static_cast<std::uint16_t>(std::stoi(line.empty() ? "0" : line));
}

class ProgramsNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CaptureSkipReason().empty())
            GTEST_SKIP() << test::CaptureSkipReason();
    }

    // A veth pair whose far end lives in a namespace of a sleeping child, so
    // that datagrams to 10.23.0.2 really leave by the veth.
    void MakeVeth()
    {
        farEnd = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/unshare", "-n", "/bin/sh", "-c", "echo ready; exec sleep 60"});
        ASSERT_EQ(farEnd->ReadLine(), "ready");
        const std::string pid = std::to_string(farEnd->Pid());
        test::RunCommand("ip link del tw0");
        ASSERT_TRUE(test::RunCommand("ip link add tw0 type veth peer name tw1 netns " + pid));
        ASSERT_TRUE(test::RunCommand("ip addr add 10.23.0.1/24 dev tw0 && ip link set tw0 up"));
        ASSERT_TRUE(test::RunCommand("nsenter -t " + pid +
                                     " -n sh -c 'ip addr add 10.23.0.2/24 dev tw1 && ip link set tw1 up'"));
    }

    std::unique_ptr<ChildProcess> farEnd;
};

TEST_F(ProgramsNamespaceTest, NamesTheProgramsBehindLoopbackAndVethSockets)
{
    MakeVeth();
    ChildProcess server(NamedPython("tw-server", kTcpServer));
    const std::uint16_t serverPort = PortOf(server.ReadLine());
    ASSERT_NE(serverPort, 0);
    ChildProcess curl({"/usr/bin/curl", "-s", "--max-time", "60", "http://127.0.0.1:" + std::to_string(serverPort)});
    const std::uint16_t curlPort = PortOf(server.ReadLine());
    ASSERT_NE(curlPort, 0);
    ChildProcess udp(NamedPython("tw-udp-client", kUdpClient));
    const std::uint16_t udpPort = PortOf(udp.ReadLine());
    ASSERT_NE(udpPort, 0);

    SocketOwnerLookup sockets;
    ASSERT_TRUE(sockets.IsOpen()) << sockets.LastFailure();
    ProcSocketIndex index(::geteuid());
    struct Case {
        std::uint8_t protocol;
        SocketEndpoint local;
        SocketEndpoint remote;
        int pid;
        const char* name;
    };
    const Case cases[] = {
        {kTcp, SocketEndpoint::Ipv4(kLoopback, curlPort), SocketEndpoint::Ipv4(kLoopback, serverPort), curl.Pid(),
         "curl"},
        {kTcp, SocketEndpoint::Ipv4(kLoopback, serverPort), SocketEndpoint::Ipv4(kLoopback, curlPort), server.Pid(),
         "tw-server"},
        // A handshake's first packet belongs to the listener.
        {kTcp, SocketEndpoint::Ipv4(kLoopback, serverPort), SocketEndpoint::Ipv4(kLoopback, 1), server.Pid(),
         "tw-server"},
        {kUdp, SocketEndpoint::Ipv4(kVethHere, udpPort), SocketEndpoint::Ipv4(kVethThere, 9999), udp.Pid(),
         "tw-udp-client"},
        // Not connected: any peer finds it.
        {kUdp, SocketEndpoint::Ipv4(kVethHere, udpPort), SocketEndpoint::Ipv4(kVethThere, 1234), udp.Pid(),
         "tw-udp-client"},
        // Bound to the wildcard address: its port on any local address.
        {kUdp, SocketEndpoint::Ipv4(kLoopback, udpPort), SocketEndpoint::Ipv4(kLoopback, 1234), udp.Pid(),
         "tw-udp-client"},
    };
    const auto seen = ProcSocketIndex::Clock::now();
    for (const auto& c : cases) {
        const auto owner = sockets.Find(c.protocol, c.local, c.remote);
        ASSERT_TRUE(owner) << c.name << ": " << sockets.LastFailure();
        EXPECT_EQ(owner->uid, ::geteuid());
        const auto process = index.Find(owner->inode, seen, ProcSocketIndex::Clock::now());
        ASSERT_EQ(process.answer, ProcSocketIndex::Answer::Found) << c.name;
        EXPECT_EQ(process.process.pid, c.pid);
        EXPECT_EQ(ProcessText(process.process), std::string(c.name) + " (" + std::to_string(c.pid) + ")");
    }
}

// A connection whose handshake is under way has no socket of its own yet
// (the kernel answers with the request, without an inode): its packets
// belong to the listener that will take it. A SYN comes in over the veth
// from an address nobody holds, so the SYN-ACK is never answered and the
// handshake stays half done.
TEST_F(ProgramsNamespaceTest, AHalfOpenConnectionBelongsToItsListener)
{
    MakeVeth();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, kVethHere.data(), 4);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);
    struct stat listening {};
    ASSERT_EQ(::fstat(listener, &listening), 0);

    // The frame goes to tw0's address, which the shell reads for Python.
    const std::string send =
        "import socket, struct, sys\n"
        "def csum(b):\n"
        "    s = sum(struct.unpack(\"!%dH\" % (len(b) // 2), b))\n"
        "    s = (s >> 16) + (s & 0xffff)\n"
        "    return ~(s + (s >> 16)) & 0xffff\n"
        "src, dst = socket.inet_aton(\"10.23.0.9\"), socket.inet_aton(\"10.23.0.1\")\n"
        "tcp = struct.pack(\"!HHIIBBHHH\", 40000, " +
        std::to_string(port) +
        ", 1, 0, 80, 2, 65535, 0, 0)\n"
        "tcp = tcp[:16] + struct.pack(\"!H\", csum(src + dst + struct.pack(\"!BBH\", 0, 6, 20) + tcp)) + tcp[18:]\n"
        "ip = struct.pack(\"!BBHHHBBH4s4s\", 69, 0, 40, 1, 0, 64, 6, 0, src, dst)\n"
        "ip = ip[:10] + struct.pack(\"!H\", csum(ip)) + ip[12:]\n"
        "out = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)\n"
        "out.bind((\"tw1\", 0))\n"
        "out.send(bytes.fromhex(sys.argv[1].replace(\":\", \"\")) + out.getsockname()[4] + b\"\\x08\\x00\" + ip + "
        "tcp)\n";
    ASSERT_TRUE(test::RunCommand("nsenter -t " + std::to_string(farEnd->Pid()) + " -n /usr/bin/python3 -c '" + send +
                                 "' $(ip -o link show tw0 | grep -o 'link/ether [0-9a-f:]*' | cut -d' ' -f2)"));
    // The request is listed in state 03 (SYN-RECV) once the SYN is in.
    ASSERT_TRUE(testing::WaitUntil([] {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (remote == "0900170A:9C40" && state == "03")
                return true;
        }
        return false;
    }));

    SocketOwnerLookup sockets;
    const auto owner =
        sockets.Find(kTcp, SocketEndpoint::Ipv4(kVethHere, port), SocketEndpoint::Ipv4({10, 23, 0, 9}, 40000));
    ASSERT_TRUE(owner) << sockets.LastFailure();
    EXPECT_EQ(owner->inode, listening.st_ino);
    EXPECT_EQ(owner->uid, ::geteuid());
    ::close(listener);
}

TEST_F(ProgramsNamespaceTest, AnotherUsersSocketShowsThatUserAndAClosedOneNobody)
{
    ChildProcess theirs({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3",
                         "-c", "import socket, time\n" + kUdpBoundToLoopback});
    const std::uint16_t theirPort = PortOf(theirs.ReadLine());
    ASSERT_NE(theirPort, 0);

    const int mine = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(mine, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(mine, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t closedPort = ntohs(address.sin_port);
    ::close(mine);

    ProgramWatch watch;
    watch.Start();
    ASSERT_TRUE(watch.Resolver().IsRunning());
    const auto labels = [&](std::uint16_t from, std::uint16_t to) {
        const PacketFlow flow = FlowOfPacket(kUdp, kLoopback, from, kLoopback, to);
        FlowLookup found;
        EXPECT_TRUE(testing::WaitUntil([&] {
            HandOver(watch, flow);
            found = watch.Lookup(flow);
            return found.state == FlowState::Resolved;
        }));
        return LabelsOf(found, flow.senderIsA, watch.Programs());
    };
    EXPECT_EQ(labels(40001, theirPort).column, "[nobody]");
    EXPECT_EQ(labels(closedPort, 40002).column, "?");
}

// The whole road in one: the resolver names the sender of a loopback packet
// in the column and both ends in the tooltip.
TEST_F(ProgramsNamespaceTest, TheResolverNamesTheSenderAndBothEnds)
{
    ChildProcess server(NamedPython("tw-server", kTcpServer));
    const std::uint16_t serverPort = PortOf(server.ReadLine());
    ASSERT_NE(serverPort, 0);
    ChildProcess curl({"/usr/bin/curl", "-s", "--max-time", "60", "http://127.0.0.1:" + std::to_string(serverPort)});
    const std::uint16_t curlPort = PortOf(server.ReadLine());
    ASSERT_NE(curlPort, 0);

    ProgramWatch watch;
    watch.Start();
    ASSERT_TRUE(watch.Resolver().IsRunning());
    const ProgramDirectory& directory = watch.Programs();
    const PacketFlow request = FlowOfPacket(kTcp, kLoopback, curlPort, kLoopback, serverPort);
    FlowLookup found = watch.Lookup(request);
    EXPECT_EQ(found.state, FlowState::Absent);
    ASSERT_TRUE(testing::WaitUntil([&] {
        HandOver(watch, request);
        found = watch.Lookup(request);
        return found.state == FlowState::Resolved;
    }));
    const std::string curlText = "curl (" + std::to_string(curl.Pid()) + ")";
    const std::string serverText = "tw-server (" + std::to_string(server.Pid()) + ")";
    const ProgramLabels there = LabelsOf(found, request.senderIsA, directory);
    EXPECT_EQ(there.column, curlText);
    EXPECT_EQ(there.tooltip, "From: " + curlText + "\nTo: " + serverText);
    const ProgramLabels back = LabelsOf(found, !request.senderIsA, directory);
    EXPECT_EQ(back.column, serverText);
    EXPECT_EQ(watch.Resolver().Stats().queries, 2U);
}

}  // namespace
}  // namespace trawlet
