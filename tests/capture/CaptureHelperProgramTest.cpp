// The real trawlet-capture, started as the window starts it, in the capture
// tests' own network namespace.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "CaptureNamespace.h"
#include "capture/CaptureHelperClient.h"
#include "capture/ProcessCapabilities.h"
#include "capture/RawListener.h"
#include "support/WaitUntil.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;

// One line of /proc/PID/status, e.g. "CapPrm".
std::string StatusLine(const std::string& pid, const std::string& key)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return {};
}

std::uint64_t CapabilityMask(const std::string& pid, const std::string& key)
{
    return std::stoull(StatusLine(pid, key), nullptr, 16);
}

constexpr std::uint64_t kNetRaw = std::uint64_t{1} << CAP_NET_RAW;
constexpr std::uint64_t kNetAdmin = std::uint64_t{1} << CAP_NET_ADMIN;

class HelperProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CaptureSkipReason().empty())
            GTEST_SKIP() << test::CaptureSkipReason();
    }
    CaptureHelperClient client{TRAWLET_CAPTURE_HELPER};
};

int SocketDomain(int fd)
{
    int domain = -1;
    socklen_t length = sizeof domain;
    return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 ? domain : -1;
}

TEST_F(HelperProgram, StartsBareAndServesWhatItIsFor)
{
    // A descriptor the window forgot to mark close-on-exec must not reach it.
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);

    int error = -1;
    const int fd = client.OpenPacketSocket(static_cast<int>(if_nametoindex("lo")), error);
    ASSERT_GE(fd, 0) << std::strerror(error);
    EXPECT_EQ(SocketDomain(fd), AF_PACKET);
    ::close(fd);

    const std::string pid = std::to_string(client.HelperProcess());
    std::ifstream environment("/proc/" + pid + "/environ");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(environment), {}), "");
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd")) {
        const int number = std::stoi(entry.path().filename().string());
        std::error_code gone;  // a netlink socket of its own may close meanwhile
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        // Beyond 0-2 and the channel, only the sockets it made itself (netlink).
        EXPECT_TRUE(gone || number <= 3 || target.rfind("socket:", 0) == 0) << number << " -> " << target;
    }
    ::close(leak[0]);
    ::close(leak[1]);
    // Started by root, it keeps the two capabilities it needs and no other.
    EXPECT_EQ(CapabilityMask(pid, "CapPrm"), kNetRaw | kNetAdmin);

    EXPECT_EQ(client.TriggerScan(static_cast<int>(if_nametoindex("lo"))), ENODEV);  // lo is not wireless
    EXPECT_EQ(client.OpenPacketSocket(999999, error), -1);
    EXPECT_EQ(error, EADDRNOTAVAIL);
    int descriptor = -1;
    EXPECT_EQ(client.AskRaw({1, 2, 3}, descriptor).refusal, HelperRefusal::BadLength);

    client.SocketsOpened();
    EXPECT_EQ(CapabilityMask(pid, "CapPrm"), kNetAdmin);
    EXPECT_EQ(CapabilityMask(pid, "CapEff"), kNetAdmin);
    EXPECT_EQ(client.OpenPacketSocket(static_cast<int>(if_nametoindex("lo")), error), -1);
    EXPECT_EQ(error, EPERM);
}

TEST_F(HelperProgram, EndsWhenItsPeerCloses)
{
    int error = 0;
    ::close(client.OpenPacketSocket(static_cast<int>(if_nametoindex("lo")), error));
    const pid_t pid = client.HelperProcess();
    ASSERT_GT(pid, 0);
    {
        CaptureHelperClient gone(TRAWLET_CAPTURE_HELPER);
        ::close(gone.OpenPacketSocket(static_cast<int>(if_nametoindex("lo")), error));
        const pid_t other = gone.HelperProcess();
        ASSERT_GT(other, 0);
        // The destructor closes the channel and reaps the helper.
    }
    EXPECT_EQ(::kill(pid, 0), 0);  // the first one is still serving
}

// Whoever holds a passed socket may bind it to another interface: the
// locked filter still lets only the interface it was asked for through.
TEST_F(HelperProgram, APassedSocketStaysWithItsInterface)
{
    const std::string pid = std::to_string(getpid());
    const std::string a = "trwA" + pid, b = "trwB" + pid;
    ASSERT_TRUE(test::RunCommand("ip link add " + a + " type veth peer name " + b + " && ip link set " + a +
                                 " up && ip link set " + b + " up"));
    int error = 0;
    const int fd = client.OpenPacketSocket(static_cast<int>(if_nametoindex("lo")), error);
    ASSERT_GE(fd, 0) << std::strerror(error);
    const int unused = 0;
    EXPECT_NE(setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused), 0);
    EXPECT_EQ(errno, EPERM);

    sockaddr_ll everywhere{};
    everywhere.sll_family = AF_PACKET;
    everywhere.sll_protocol = htons(ETH_P_ALL);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&everywhere), sizeof everywhere), 0);

    // An IPv4 frame sent out of one end arrives at the other: two chances.
    const int sender = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    ASSERT_GE(sender, 0);
    sockaddr_ll out{};
    out.sll_family = AF_PACKET;
    out.sll_protocol = htons(ETH_P_IP);
    out.sll_ifindex = static_cast<int>(if_nametoindex(a.c_str()));
    out.sll_halen = 6;
    std::memset(out.sll_addr, 0xff, 6);
    std::uint8_t datagram[28] = {0x45, 0, 0, 28, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&out), sizeof out), 28);
    ::close(sender);

    timeval wait{0, 300000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::uint8_t buffer[2048];
    EXPECT_LT(recv(fd, buffer, sizeof buffer, 0), 0);  // nothing of the veth pair
    ::close(fd);
    test::RunCommand("ip link del " + a);
}

// The window's part of capture without any capability: a forked process
// that drops every capability, then captures loopback through the helper.
std::atomic<int> received{0};
void CountUdp(const ReceivedDatagram& datagram)
{
    const std::uint8_t* bytes = datagram.buffer.data();
    if (datagram.count >= 28 && bytes[9] == IPPROTO_UDP && bytes[22] == 0x9d && bytes[23] == 0xf1)
        ++received;
}

TEST_F(HelperProgram, AWindowWithoutCapabilitiesCapturesThroughIt)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CaptureHelperClient helper(TRAWLET_CAPTURE_HELPER);
        if (KeepOnlyCapabilities(0) != 0)
            _exit(10);
        for (const char* key : {"CapPrm", "CapEff", "CapAmb"}) {
            if (CapabilityMask("self", key) != 0)
                _exit(11);
        }
        // Without the helper, nothing.
        if (::socket(AF_PACKET, SOCK_DGRAM, 0) >= 0 || errno != EPERM)
            _exit(12);
        RawListener listener(CountUdp,
                             [&helper](int ifindex, int& error) { return helper.OpenPacketSocket(ifindex, error); });
        if (!listener.Start("127.0.0.1", 0))
            _exit(13);
        helper.SocketsOpened();
        const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(40433);  // 0x9df1
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 5; ++i)
            sendto(out, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        testing::WaitUntil([&] { return received.load() >= 5; });
        listener.Stop();
        _exit(received.load() == 5 ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: capset, 11: capabilities left, 12: packet socket without helper, "
                                         "13: listener did not start, 14: datagrams missing";
}

}  // namespace
}  // namespace trawlet
