/*
 * Exercises RawListener on Linux end to end by sending real traffic over loopback, or over veth
 * pairs into a private network namespace, and checking what the callback receives. Record, the
 * callback, copies each delivery into a global sink under a mutex. Tests read that sink through
 * Delivered, pick out their own datagrams with Datagram's header readers, and use SettledCount to
 * wait for the expected number plus a short grace period, so a duplicate would show. CaptureTest
 * skips when CaptureSkipReason gives a reason and empties the sink, and each fixture's SetUp runs
 * it first before starting anything of its own.
 */
#include "capture/RawListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CaptureNamespace.h"
#include "capture/NetSocket.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;

// What the listener delivered.
struct Delivery {
    // The count from ReceivedDatagram; the matchers treat only positive values as a datagram, and
    // the tests expect it to equal the IP total length.
    std::int32_t count;
    std::vector<std::uint8_t> bytes;  // what the listener handed on
    // How many bytes the receive buffer took; on loopback the test expects the whole datagram.
    std::size_t captured;
    // Kernel time of the receive in nanoseconds since the epoch, compared against system_clock in
    // the UDP test.
    std::int64_t timestampNs;
    // Interface index of the receive, compared with if_nametoindex of the expected link.
    int ifindex;
};

// Record runs on the listener's thread while tests read on their own, so every access to sink goes
// through this lock.
std::mutex sinkLock;
std::vector<Delivery> sink;

// Copies the buffer into a vector of its own, so later checks do not depend on the listener's
// buffer after the callback returns.
void Record(const ReceivedDatagram& datagram)
{
    std::lock_guard guard(sinkLock);
    sink.push_back({datagram.count, std::vector<std::uint8_t>(datagram.buffer.begin(), datagram.buffer.end()),
                    datagram.captured, datagram.timestampNs, datagram.ifindex});
}

// Returns a copy taken under the lock, so callers can iterate while Record keeps appending.
std::vector<Delivery> Delivered()
{
    std::lock_guard guard(sinkLock);
    return sink;
}

// Reading a delivered IPv4 datagram.
struct Datagram {
    // Holds only a reference, so a Datagram must not outlive the vector it reads; no accessor
    // checks bounds except PayloadIs.
    const std::vector<std::uint8_t>& b;
    // IHL is the low nibble of byte 0 in 32-bit words: 0x45 gives 5 × 4 = 20 bytes.
    std::size_t HeaderLength() const { return (b[0] & 0x0F) * 4u; }
    int Version() const { return b[0] >> 4; }
    int Protocol() const { return b[9]; }
    // Bytes 2 and 3 in network order, so 0x00 0x3D reads as 61.
    int TotalLength() const { return b[2] << 8 | b[3]; }
    std::string Source() const { return Dotted(12); }
    std::string Destination() const { return Dotted(16); }
    // UDP and TCP both start with the source port and then the destination port, so these work for
    // either protocol.
    int SourcePort() const { return Word(HeaderLength()); }
    int DestinationPort() const { return Word(HeaderLength() + 2); }
    std::size_t PayloadOffset() const
    {
        // For TCP the data offset is the high nibble of header byte 12 in 32-bit words (0x80 gives
        // 32, so 20 + 32 = 52); any other protocol is taken as UDP with its 8-byte header.
        return HeaderLength() + (Protocol() == IPPROTO_TCP ? (b[HeaderLength() + 12] >> 4) * 4u : 8u);
    }
    int TcpFlags() const { return b[HeaderLength() + 13]; }
    bool PayloadIs(const std::string& text) const
    {
        const std::size_t at = PayloadOffset();
        // Gives false instead of reading past the end when the datagram is shorter than the
        // expected payload.
        return at + text.size() <= b.size() && std::equal(text.begin(), text.end(), b.begin() + static_cast<long>(at));
    }

private:
    int Word(std::size_t at) const { return b[at] << 8 | b[at + 1]; }
    std::string Dotted(std::size_t at) const
    {
        return std::to_string(b[at]) + "." + std::to_string(b[at + 1]) + "." + std::to_string(b[at + 2]) + "." +
               std::to_string(b[at + 3]);
    }
};

int CountMatching(const std::function<bool(const Delivery&)>& match)
{
    const std::vector<Delivery> all = Delivered();
    return static_cast<int>(std::count_if(all.begin(), all.end(), match));
}

// Waits for `wanted` matching deliveries, then a little longer, so that a
// duplicate would have arrived too. The limit only guards against a hang.
int SettledCount(const std::function<bool(const Delivery&)>& match, int wanted)
{
    // WaitUntil's result is ignored; the count after the pause is what the caller asserts, so a
    // timeout shows as a wrong count.
    testing::WaitUntil([&] { return CountMatching(match) >= wanted; });
    std::this_thread::sleep_for(50ms);
    return CountMatching(match);
}

int Socket(int type)
{
    // SOCK_CLOEXEC keeps these descriptors from passing across exec into child processes.
    return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CaptureSkipReason().empty()) {
            GTEST_SKIP() << test::CaptureSkipReason();
        }
        std::lock_guard guard(sinkLock);
        // The sink is global, so deliveries left from an earlier test would otherwise be counted
        // here.
        sink.clear();
    }
};

// A listener on 127.0.0.1 and a bound UDP port to send to (bound, so that
// no ICMP answer doubles the traffic).
class LoopbackCapture : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so the derived SetUp must
        // check and stop too.
        if (IsSkipped()) {
            return;
        }
        // The listener starts before any socket is made, so it sees all of the test's traffic.
        ASSERT_TRUE(listener.Start()) << listener.GetErrorText();
        // Port 0 lets the kernel choose a free port, which GetLocalPort then reads back.
        ASSERT_TRUE(receiver.Listen("127.0.0.1", 0));
        port = receiver.GetLocalPort();
    }

    bool ToOurPort(const Delivery& d) const
    {
        const Datagram g{d.bytes};
        return g.Version() == 4 && g.Protocol() == IPPROTO_UDP && g.DestinationPort() == port;
    }

    RawListener listener{Record, std::make_shared<LocalCaptureSource>()};
    NetSocket receiver{Socket(SOCK_DGRAM)};
    NetSocket sender{Socket(SOCK_DGRAM)};
    std::uint16_t port = 0;
};

TEST_F(LoopbackCapture, UdpArrivesOnceFromTheIpHeaderAndEndsWithIt)
{
    EXPECT_TRUE(listener.IsOpen());
    EXPECT_EQ(listener.GetErrorText(), "");

    const std::string payload = "trawlet loopback udp 0123456789ab";
    const auto sentAt = std::chrono::system_clock::now();
    ASSERT_EQ(sender.SendTo("127.0.0.1", payload.data(), static_cast<std::int32_t>(payload.size()), port),
              static_cast<std::int32_t>(payload.size()));

    // Exactly one match after the settle pause shows the datagram was neither lost nor delivered
    // twice.
    ASSERT_EQ(SettledCount([&](const Delivery& d) { return ToOurPort(d); }, 1), 1);
    for (const Delivery& d : Delivered()) {
        if (!ToOurPort(d)) {
            continue;
        }
        const Datagram g{d.bytes};
        // A 20-byte IP header with no options plus 8 bytes of UDP: the 33-byte payload gives 61.
        const int length = 20 + 8 + static_cast<int>(payload.size());
        EXPECT_EQ(d.count, length);
        EXPECT_EQ(g.TotalLength(), length);
        EXPECT_EQ(g.Source(), "127.0.0.1");
        EXPECT_EQ(g.Destination(), "127.0.0.1");
        EXPECT_TRUE(g.PayloadIs(payload));
        EXPECT_EQ(d.bytes.size(), static_cast<std::size_t>(length)) << "handed on where it lies, nothing behind it";
        // The receive's details: the bytes the buffer took, the loopback
        // interface, and the kernel's time of it.
        EXPECT_EQ(d.captured, static_cast<std::size_t>(length));
        EXPECT_EQ(d.ifindex, static_cast<int>(if_nametoindex("lo")));
        // Signed difference between the kernel stamp and the send time; the bounds allow the stamp
        // up to 1 ms before the clock was read and up to 5 s after.
        const std::chrono::nanoseconds since(d.timestampNs - sentAt.time_since_epoch() / 1ns);
        EXPECT_GE(since, -1ms);
        EXPECT_LT(since, 5s);
    }
}

TEST_F(LoopbackCapture, TcpSegmentsArriveOnceEach)
{
    // The fixture's listener is already running, so the handshake below is captured from its first
    // SYN.
    NetSocket server(Socket(SOCK_STREAM));
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    const std::uint16_t serverPort = server.GetLocalPort();
    NetSocket client(Socket(SOCK_STREAM));
    ASSERT_TRUE(client.Connect("127.0.0.1", serverPort));
    NetSocket accepted(server.Accept());
    const std::string payload = "trawlet loopback tcp";
    ASSERT_EQ(client.Send(payload.data(), static_cast<std::int32_t>(payload.size())),
              static_cast<std::int32_t>(payload.size()));

    auto toServer = [&](const Delivery& d) {
        const Datagram g{d.bytes};
        return d.count > 0 && g.Protocol() == IPPROTO_TCP && g.DestinationPort() == serverPort;
    };
    // Mask 0x12 covers SYN and ACK; requiring 0x02 keeps only segments with SYN set and ACK clear.
    auto isSyn = [&](const Delivery& d) { return toServer(d) && (Datagram{d.bytes}.TcpFlags() & 0x12) == 0x02; };
    auto carriesPayload = [&](const Delivery& d) { return toServer(d) && Datagram{d.bytes}.PayloadIs(payload); };

    EXPECT_EQ(SettledCount(carriesPayload, 1), 1);
    // Counted after SettledCount has already paused, so a duplicate SYN would have had time to
    // arrive.
    EXPECT_EQ(CountMatching(isSyn), 1);
    for (const Delivery& d : Delivered()) {
        if (carriesPayload(d)) {
            EXPECT_EQ(d.count, Datagram{d.bytes}.TotalLength());
        }
    }
}

TEST_F(LoopbackCapture, LargeDatagramsArriveWholeAndASmallOneAfterThemAlone)
{
    // A big datagram first, then a small one: none of the big one's bytes
    // may show with the small one.
    std::vector<std::uint8_t> payload(60000);
    // Values run 1 to 251 and repeat, so no byte is zero and a shifted or truncated copy cannot
    // match.
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    ASSERT_EQ(sender.SendTo("127.0.0.1", payload.data(), 60000, port), 60000);
    ASSERT_EQ(sender.SendTo("127.0.0.1", "small", 5, port), 5);

    ASSERT_EQ(SettledCount([&](const Delivery& d) { return ToOurPort(d); }, 2), 2);
    std::vector<Delivery> ours;
    for (const Delivery& d : Delivered()) {
        if (ToOurPort(d)) {
            ours.push_back(d);
        }
    }
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].count, 20 + 8 + 60000);
    // The payload starts after 28 bytes: 20 of IP header and 8 of UDP.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), ours[0].bytes.begin() + 28));
    EXPECT_EQ(ours[1].count, 20 + 8 + 5);
    // 20 + 8 + 5 = 33: the bytes end where the small datagram ends, with nothing of the big one
    // behind it.
    EXPECT_EQ(ours[1].bytes.size(), 33u);
}

TEST_F(LoopbackCapture, NoCallbackAfterStopReturnsWhileAFloodGoesOn)
{
    std::atomic<bool> flooding{true};
    // A separate thread keeps sending until told to stop, so Stop is called while datagrams are
    // still arriving.
    std::thread flood([&] {
        NetSocket floodSender(Socket(SOCK_DGRAM));
        const char bytes[64] = {};
        while (flooding.load()) {
            floodSender.SendTo("127.0.0.1", bytes, sizeof bytes, port);
        }
    });
    // Waits for at least 100 of our datagrams, so capture is busy when Stop is called.
    testing::WaitUntil([&] { return CountMatching([&](const Delivery& d) { return ToOurPort(d); }) >= 100; });

    listener.Stop();
    // Taken right after Stop returns; if it still equals the count 100 ms later, no callback ran
    // after Stop.
    const std::size_t atStop = Delivered().size();
    std::this_thread::sleep_for(100ms);
    const std::size_t later = Delivered().size();
    flooding.store(false);
    flood.join();

    EXPECT_GE(atStop, 100u);
    EXPECT_EQ(later, atStop);
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_FALSE(listener.IsRunning());
    listener.Stop();  // a second Stop does nothing
}

// Runs `body` on a thread whose effective capabilities lack CAP_NET_RAW, as
// an unprivileged user's would (capabilities belong to each thread on Linux).
void WithoutNetRaw(const std::function<void()>& body)
{
    // Capabilities are per thread, so the change is made on a throwaway thread and the test's own
    // thread keeps CAP_NET_RAW.
    std::thread([&] {
        // Version 3 of the capability ABI uses two data structs, one for each 32-bit half of the
        // capability set.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) == 0) {
            // Clears only the effective bit, picking the word by CAP_NET_RAW / 32 and the bit by
            // CAP_NET_RAW % 32.
            data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
            syscall(SYS_capset, &header, data);
        }
        body();
    }).join();
}

TEST_F(CaptureTest, WithoutCapNetRawStartFailsWithTheReasonAndNoThread)
{
    WithoutNetRaw([] {
        RawListener listener(Record, std::make_shared<LocalCaptureSource>());
        EXPECT_FALSE(listener.Start());
        EXPECT_FALSE(listener.IsRunning());
        EXPECT_FALSE(listener.IsOpen());
        // A permission failure shows as the table's WSAEACCES name, a line feed and its
        // description.
        EXPECT_EQ(listener.GetErrorText(), "WSAEACCES\nPermission Denied: Access in use");
    });
}

TEST_F(CaptureTest, StopWithoutStartDoesNothing)
{
    RawListener listener(Record, std::make_shared<LocalCaptureSource>());
    listener.Stop();
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_EQ(listener.GetErrorText(), "");
}

// A veth pair to a second namespace: the listener sits on our end and must
// see what we send across and what comes back. Both namespaces are private
// to this test process, and so are the addresses.
class VethCapture : public CaptureTest {
protected:
    static constexpr const char* kOurAddress = "10.199.83.1";
    static constexpr const char* kPeerAddress = "10.199.83.2";

    void SetUp() override
    {
        CaptureTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Only this short-lived thread enters the new namespace; the open descriptor keeps that
        // namespace alive after the thread exits.
        std::thread([this] {
            if (unshare(CLONE_NEWNET) == 0) {
                peerNamespace = open("/proc/thread-self/ns/net", O_RDONLY);
            }
        }).join();
        // A negative descriptor means unshare or open failed, and everything below needs the
        // namespace.
        ASSERT_GE(peerNamespace, 0);
        ASSERT_TRUE(AddLinks(1, kOurAddress, kPeerAddress));
    }

    // `count` veth pairs, ours here and the peers' in the peer namespace,
    // all up, numbered on from the last; the first one's addresses given,
    // the others' 10.200.N.1/30 and .2. One batch each side: 64 pairs take
    // a moment, not a minute.
    bool AddLinks(int count, const std::string& firstOurs = "", const std::string& firstPeer = "")
    {
        const std::string pid = std::to_string(getpid());
        // Separate processes such as ip and nsenter can reach the namespace through this process's
        // open descriptor under /proc.
        const std::string peerPath = "/proc/" + pid + "/fd/" + std::to_string(peerNamespace);
        // The peer namespace's lo starts down, so it is brought up first.
        std::string here, there = "link set lo up\n";
        // links counts on across calls, so names and subnets stay unique: SetUp takes 0, and a
        // later AddLinks(63) takes 1 to 63 with subnets 10.200.1 to 10.200.63.
        for (int i = 0; i < count; ++i, ++links) {
            const std::string ours = "trwH" + std::to_string(links) + "x" + pid;
            const std::string peer = "trwP" + std::to_string(links) + "x" + pid;
            const bool first = i == 0 && !firstOurs.empty();
            const std::string net = "10.200." + std::to_string(links) + ".";
            const std::string ourAddress = first ? firstOurs : net + "1";
            const std::string peerAddress = first ? firstPeer : net + "2";
            // The veth pair is created here and its peer end moved into the namespace in the same
            // command.
            here += "link add " + ours + " type veth peer name " + peer + " netns " + peerPath + "\n";
            here += "addr add " + ourAddress + "/30 dev " + ours + "\nlink set " + ours + " up\n";
            there += "addr add " + peerAddress + "/30 dev " + peer + "\nlink set " + peer + " up\n";
            ourLinks.push_back(ours);
            peerAddresses.push_back(peerAddress);
        }
        const std::string hereFile = (scratch.Path() / "here").string();
        const std::string thereFile = (scratch.Path() / "there").string();
        std::ofstream(hereFile) << here;
        std::ofstream(thereFile) << there;
        // Our batch runs first, because the peer ends configured by the second batch exist only
        // after it.
        return test::RunCommand("ip -batch " + hereFile) &&
               test::RunCommand("nsenter --net=" + peerPath + " ip -batch " + thereFile);
    }

    void TearDown() override
    {
        // The namespaces go with the process anyway; the links go now.
        for (const std::string& link : ourLinks)
            test::RunCommand("ip link del " + link);
        if (peerNamespace >= 0) {
            close(peerNamespace);
        }
    }

    // A UDP socket that lives in the peer namespace (a socket keeps the
    // namespace it was made in).
    int PeerSocket(std::uint16_t port)
    {
        int fd = -1;
        std::thread([&] {
            // A socket keeps the namespace of the thread that made it, so this thread joins the
            // peer namespace only to create and bind it.
            if (setns(peerNamespace, CLONE_NEWNET) != 0) {
                return;
            }
            fd = Socket(SOCK_DGRAM);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(port);
            inet_pton(AF_INET, kPeerAddress, &local.sin_addr);
            // On a bind failure the socket is closed and -1 returned, which the caller checks
            // against kNoSocket.
            if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                close(fd);
                fd = -1;
            }
        }).join();
        return fd;
    }

    int peerNamespace = -1;
    int links = 0;
    std::vector<std::string> ourLinks;
    std::vector<std::string> peerAddresses;
    testing::TempDirectory scratch;
};

TEST_F(VethCapture, BothDirectionsArriveOnce)
{
    RawListener listener(Record, std::make_shared<LocalCaptureSource>());
    ASSERT_TRUE(listener.Start()) << listener.GetErrorText();

    constexpr std::uint16_t kEchoPort = 40007;
    NetSocket peer(PeerSocket(kEchoPort));
    ASSERT_NE(peer.GetHandle(), NetSocket::kNoSocket);
    NetSocket ours(Socket(SOCK_DGRAM));
    ASSERT_TRUE(ours.Listen(kOurAddress, 0));
    // A 5-second receive timeout makes a lost datagram fail the test instead of hanging it.
    timeval wait{5, 0};
    setsockopt(peer.GetHandle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(ours.GetHandle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    const std::string question = "trawlet veth question";
    const std::string answer = "trawlet veth answer";
    ASSERT_GT(ours.SendTo(kPeerAddress, question.data(), static_cast<std::int32_t>(question.size()), kEchoPort), 0);
    char buffer[64];
    std::string from;
    std::uint16_t fromPort = 0;
    // The sender's address and port are taken from the question, so the answer goes back to our
    // ephemeral port.
    ASSERT_GT(peer.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 0);
    ASSERT_GT(peer.SendTo(from, answer.data(), static_cast<std::int32_t>(answer.size()), fromPort), 0);
    ASSERT_GT(ours.Receive(buffer, sizeof buffer), 0);

    // Builds a matcher for one direction: UDP between the given addresses carrying the given text.
    auto carrying = [](const std::string& text, const char* source, const char* destination) {
        return [=](const Delivery& d) {
            const Datagram g{d.bytes};
            return d.count > 0 && g.Protocol() == IPPROTO_UDP && g.Source() == source &&
                   g.Destination() == destination && g.PayloadIs(text);
        };
    };
    EXPECT_EQ(SettledCount(carrying(question, kOurAddress, kPeerAddress), 1), 1);
    EXPECT_EQ(SettledCount(carrying(answer, kPeerAddress, kOurAddress), 1), 1);
    // The only things on this link are ours: nothing but IPv4 was delivered.
    for (const Delivery& d : Delivered()) {
        EXPECT_EQ(Datagram{d.bytes}.Version(), 4);
    }
}

// The send result is ignored; tests judge by what the listener delivers.
void SendUdp(const std::string& address, std::uint16_t port, const std::string& text)
{
    NetSocket out(Socket(SOCK_DGRAM));
    out.SendTo(address, text.data(), static_cast<std::int32_t>(text.size()), port);
}

// The threads of this process that carry `name`.
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    // Each thread of the process has an entry under /proc/self/task with its name in comm.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name ? 1 : 0;
    }
    return count;
}

// Bytes of this process's memory mapped from packet sockets: the rings.
std::size_t PacketRingBytes()
{
    // Each maps line begins with "start-end" in hex, so a line starting "7f00-7f10" adds 0x10
    // bytes to the total.
    std::ifstream maps("/proc/self/maps");
    std::size_t total = 0;
    for (std::string line; std::getline(maps, line);) {
        // Only mappings whose line names a socket or packet are counted.
        if (line.find("socket:[") == std::string::npos && line.find("packet") == std::string::npos)
            continue;
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        total += std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16) -
                 std::stoull(line.substr(0, dash), nullptr, 16);
    }
    return total;
}

// Returns the text between the payload offset and count, or an empty string when count is at or
// before the offset or past the copied bytes.
std::string PayloadText(const Delivery& d)
{
    const Datagram g{d.bytes};
    const std::size_t at = g.PayloadOffset();
    // A negative count clamps to 0, which always yields an empty string.
    const auto end = static_cast<std::size_t>(std::max(d.count, 0));
    return at < end && end <= d.bytes.size()
               ? std::string(d.bytes.begin() + static_cast<long>(at), d.bytes.begin() + static_cast<long>(end))
               : std::string();
}

TEST_F(VethCapture, AnInterfaceAddedAfterStartIsCaptured)
{
    RawListener listener(Record, std::make_shared<LocalCaptureSource>());
    ASSERT_TRUE(listener.Start()) << listener.GetErrorText();
    // The link is added only after Start, so it is captured only if the listener picks up new
    // interfaces.
    ASSERT_TRUE(AddLinks(1));
    const std::string late = peerAddresses.back();
    const int lateIndex = static_cast<int>(if_nametoindex(ourLinks.back().c_str()));
    auto toLate = [&](const Delivery& d) {
        const Datagram g{d.bytes};
        return d.count > 0 && g.Protocol() == IPPROTO_UDP && g.Destination() == late && g.DestinationPort() == 40009;
    };
    SendUdp(late, 40009, "trawlet late link");
    ASSERT_EQ(SettledCount(toLate, 1), 1);
    for (const Delivery& d : Delivered()) {
        if (toLate(d)) {
            EXPECT_EQ(d.ifindex, lateIndex);
        }
    }
}

// One socket, one ring, one reader however many interfaces there are, and
// the datagrams of all of them in the order they passed.
TEST_F(VethCapture, SixtyFourInterfacesOneRingOneReaderInTimeOrder)
{
    // Together with the pair from SetUp this makes 64 interfaces.
    ASSERT_TRUE(AddLinks(63));
    ASSERT_EQ(peerAddresses.size(), 64u);
    RawListener listener(Record, std::make_shared<LocalCaptureSource>());
    ASSERT_TRUE(listener.Start()) << listener.GetErrorText();
    // Each thread names itself as it starts.
    EXPECT_TRUE(testing::WaitUntil([] { return ThreadsNamed("trawlet-ring") == 1; }));
    EXPECT_TRUE(testing::WaitUntil([] { return ThreadsNamed("trawlet-receive") == 1; }));
    const std::size_t ringBytes = PacketRingBytes();
    EXPECT_GT(ringBytes, 0u);
    // The mapped ring must exist and stay at or below 32 MiB however many interfaces there are.
    EXPECT_LE(ringBytes, std::size_t{32} << 20);

    // Every neighbour known first, so that no datagram waits for ARP.
    auto toPort = [](std::uint16_t port) {
        return [port](const Delivery& d) {
            const Datagram g{d.bytes};
            return d.count > 0 && g.Protocol() == IPPROTO_UDP && g.DestinationPort() == port;
        };
    };
    for (const std::string& peer : peerAddresses)
        SendUdp(peer, 40010, "warm");
    // The warm-up ends only when all 64 are seen, so the timed sends below meet no neighbour
    // lookups.
    ASSERT_EQ(SettledCount(toPort(40010), 64), 64);

    constexpr int kRounds = 3;
    int sequence = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const std::string& peer : peerAddresses)
            SendUdp(peer, 40011, "trawlet order " + std::to_string(sequence++));
    }
    // 3 rounds over 64 peers make 192 datagrams, numbered 0 to 191 in sending order.
    ASSERT_EQ(SettledCount(toPort(40011), sequence), sequence);
    int expected = 0;
    std::int64_t last = 0;
    std::set<int> interfaces;
    for (const Delivery& d : Delivered()) {
        if (!toPort(40011)(d))
            continue;
        // Payload numbers must arrive in sending order, across all interfaces.
        EXPECT_EQ(PayloadText(d), "trawlet order " + std::to_string(expected++));
        // Timestamps never go back, even when consecutive datagrams came through different
        // interfaces.
        EXPECT_GE(d.timestampNs, last);
        last = d.timestampNs;
        interfaces.insert(d.ifindex);
    }
    EXPECT_EQ(interfaces.size(), 64u);
}

// What the ring holds when capture ends is handed over before Stop returns:
// a few datagrams in the block being filled, or blocks of them.
class StopAfterBurst : public LoopbackCapture, public ::testing::WithParamInterface<int> {};

TEST_P(StopAfterBurst, TakesWhatTheRingStillHolds)
{
    // Nothing waits between sending and Stop, so the datagrams are still in the ring when Stop is
    // called.
    const int count = GetParam();
    for (int i = 0; i < count; ++i)
        sender.SendTo("127.0.0.1", "x", 1, port);
    listener.Stop();
    EXPECT_EQ(CountMatching([&](const Delivery& d) { return ToOurPort(d); }), count);
    // Zero kernel drops means a wrong count here comes from the handover at Stop, not from loss.
    EXPECT_EQ(listener.KernelDrops(), 0u);
}

// 5 datagrams stay within one block, while 3000 span several.
INSTANTIATE_TEST_SUITE_P(Counts, StopAfterBurst, ::testing::Values(5, 3000));

}  // namespace
}  // namespace trawlet
