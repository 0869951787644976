/*
 * Tests NetSocket against real IPv4 sockets on loopback: binding, closing, receiving, connecting,
 * options and host lookups. Each failing step is checked through GetErrorText, which keeps the
 * last recorded error as a code name and a message. Helpers create fresh descriptors, and
 * BoundDatagram gives a datagram socket already bound to a port the system chose.
 */
#include "capture/NetSocket.h"
#include "platform/SocketControlCodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/SocketErrorText.h"

// Real sockets on 127.0.0.1 only; nothing here needs privileges.

namespace trawlet {
namespace {

using namespace std::chrono_literals;

// Error text is the code name, a newline, then the system message.
const std::string kNotConnected = "WSAENOTCONN\nSocket is not connected";
const std::string kNotSupported = "WSAEOPNOTSUPP\nOperation not supported";
const std::string kNotAvailable = "WSAEADDRNOTAVAIL\nCannot assign requested address";

int NewSocket(int type)
{
    return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
}

// F_GETFD fails on a descriptor that is no longer open, so this tells whether Close or the
// destructor released it.
bool DescriptorIsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// A datagram socket on 127.0.0.1 with a port of its own.
struct BoundDatagram {
    NetSocket socket{NewSocket(SOCK_DGRAM)};
    std::uint16_t port = 0;

    BoundDatagram()
    {
        // Port 0 lets the system pick a free port, which GetLocalPort then reads back.
        EXPECT_TRUE(socket.Listen("127.0.0.1", 0));
        port = socket.GetLocalPort();
    }
};

struct ListenCase {
    const char* name;
    int type;
    const char* address;
    bool succeeds;
    std::string errorText;
};

class NetSocketListen : public ::testing::TestWithParam<ListenCase> {};

TEST_P(NetSocketListen, BindsAndRecordsWhatFailed)
{
    const ListenCase& one = GetParam();
    NetSocket socket(NewSocket(one.type));

    EXPECT_EQ(socket.Listen(one.address, 0), one.succeeds);

    EXPECT_EQ(socket.IsOpen(), one.succeeds);
    EXPECT_EQ(socket.GetErrorText(), one.errorText);
}

// A datagram socket still binds, so Listen returns true and keeps the socket open even though its
// listen step recorded not-supported. An address the host lacks, or text that does not parse,
// fails with the same not-available text and leaves the socket closed.
INSTANTIATE_TEST_SUITE_P(Cases, NetSocketListen,
                         ::testing::Values(
                             // A datagram socket cannot listen: the step is recorded, Listen succeeds.
                             ListenCase{"DatagramOnLoopback", SOCK_DGRAM, "127.0.0.1", true, kNotSupported},
                             ListenCase{"StreamOnLoopback", SOCK_STREAM, "127.0.0.1", true, ""},
                             ListenCase{"AddressNotOurs", SOCK_DGRAM, "192.0.2.1", false, kNotAvailable},
                             ListenCase{"NoAddressText", SOCK_DGRAM, "not an address", false, kNotAvailable}),
                         [](const auto& info) { return std::string(info.param.name); });

// What Listen keeps, seen through a subclass (the fields are the wrapper's own).
class ListenProbe final : public NetSocket {
public:
    using NetSocket::NetSocket;
    // Exposes the fields Listen fills, so the test can check what was stored rather than what the
    // socket ended up bound to.
    const std::string& Address() const { return address; }
    std::uint16_t Port() const { return port; }
};

TEST(NetSocket, ListenKeepsTheAddressTextEvenWhenTheBindFails)
{
    ListenProbe ours(NewSocket(SOCK_DGRAM));
    ASSERT_TRUE(ours.Listen("127.0.0.1", 0));
    EXPECT_EQ(ours.Address(), "127.0.0.1");
    // The kept port is the one passed in, 0, not the port the system assigned.
    EXPECT_EQ(ours.Port(), 0);

    ListenProbe foreign(NewSocket(SOCK_DGRAM));
    ASSERT_FALSE(foreign.Listen("192.0.2.1", 0));
    EXPECT_EQ(foreign.Address(), "192.0.2.1");
}

TEST(NetSocket, CloseTwiceClosesOnceAndSucceedsBothTimes)
{
    BoundDatagram bound;
    const int fd = bound.socket.GetHandle();

    EXPECT_TRUE(bound.socket.Close());
    EXPECT_FALSE(DescriptorIsOpen(fd));
    // After a successful Close the handle is kNoSocket, which is why the second Close finds
    // nothing to do and still succeeds.
    EXPECT_EQ(bound.socket.GetHandle(), NetSocket::kNoSocket);
    EXPECT_FALSE(bound.socket.IsOpen());
    EXPECT_TRUE(bound.socket.Close());
}

TEST(NetSocket, CloseOfAnUnconnectedStreamFailsAndKeepsTheSocket)
{
    int fd = -1;
    {
        NetSocket socket(NewSocket(SOCK_STREAM));
        fd = socket.GetHandle();

        // On a stream that was never connected Close fails with not-connected and leaves both the
        // handle and the descriptor as they were.
        EXPECT_FALSE(socket.Close());
        EXPECT_EQ(socket.GetErrorText(), kNotConnected);
        EXPECT_EQ(socket.GetHandle(), fd);
        EXPECT_TRUE(DescriptorIsOpen(fd));
    }
    // Destruction releases the descriptor all the same.
    EXPECT_FALSE(DescriptorIsOpen(fd));
}

TEST(NetSocket, ReceiveZeroFillsTheRestOfTheBuffer)
{
    BoundDatagram receiver;
    NetSocket sender(NewSocket(SOCK_DGRAM));
    std::array<std::uint8_t, 60> datagram;
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        datagram[i] = static_cast<std::uint8_t>(i + 1);
    }
    ASSERT_EQ(sender.SendTo("127.0.0.1", datagram.data(), 60, receiver.port), 60);

    std::vector<std::uint8_t> buffer(4096, 0xAA);
    // The whole 4096-byte buffer is offered; only the first 60 bytes hold data, and the test
    // checks that every byte after them was overwritten with zero.
    ASSERT_EQ(receiver.socket.Receive(buffer.data(), 4096), 60);

    EXPECT_EQ(std::memcmp(buffer.data(), datagram.data(), 60), 0);
    for (std::size_t i = 60; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0) << i;
    }
}

TEST(NetSocket, DatagramLongerThanTheBufferGivesItsBeginningAndMinusOne)
{
    BoundDatagram receiver;
    NetSocket sender(NewSocket(SOCK_DGRAM));
    std::vector<std::uint8_t> datagram(5000);
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        datagram[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(sender.SendTo("127.0.0.1", datagram.data(), 5000, receiver.port), 5000);

    std::vector<std::uint8_t> buffer(4096);
    // A 5000-byte datagram in a 4096-byte buffer returns -1 while still filling the buffer with
    // the datagram's first 4096 bytes.
    EXPECT_EQ(receiver.socket.Receive(buffer.data(), 4096), -1);

    EXPECT_EQ(GetLastSocketError(), 10040);
    EXPECT_EQ(std::memcmp(buffer.data(), datagram.data(), 4096), 0);
    // Receive records nothing in the socket's text.
    EXPECT_EQ(receiver.socket.GetErrorText(), kNotSupported);
}

TEST(NetSocket, CloseWakesAReceiveBlockedOnAnotherThread)
{
    // Several rounds, with Close landing before, during and after the receiver
    // blocks.
    for (int round = 0; round < 20; ++round) {
        BoundDatagram bound;
        // The result starts at 1, so a receive that neither fails nor sees end of data leaves a
        // positive value, and the check below fails.
        std::atomic<int> result{1};
        std::thread receiver([&] {
            std::array<std::uint8_t, 64> buffer;
            result.store(bound.socket.Receive(buffer.data(), 64));
        });
        // Delays of 0 to 4750 microseconds make Close land before, during or after the receiver
        // starts to block.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 250));
        EXPECT_TRUE(bound.socket.Close());
        receiver.join();
        EXPECT_LE(result.load(), 0);
    }
}

TEST(NetSocket, StreamConnectAcceptSendReceive)
{
    NetSocket server(NewSocket(SOCK_STREAM));
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    const std::uint16_t port = server.GetLocalPort();
    ASSERT_NE(port, 0);

    NetSocket client(NewSocket(SOCK_STREAM));
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    EXPECT_TRUE(client.IsOpen());
    EXPECT_EQ(client.GetPeerAddress(), "127.0.0.1");
    EXPECT_EQ(client.GetPeerPort(), port);

    // Accept returns a raw descriptor; wrapping it in a NetSocket makes the destructor close it.
    const int acceptedHandle = server.Accept();
    ASSERT_NE(acceptedHandle, NetSocket::kNoSocket);
    NetSocket accepted(acceptedHandle);
    EXPECT_EQ(accepted.GetPeerPort(), client.GetLocalPort());
    EXPECT_EQ(accepted.GetLocalAddress(), "127.0.0.1");

    ASSERT_EQ(client.Send("hello", 5), 5);
    std::array<char, 16> buffer;
    ASSERT_EQ(accepted.Receive(buffer.data(), 16), 5);
    EXPECT_EQ(std::string(buffer.data()), "hello");

    // A connected stream shuts down and closes; the peer then reads the end.
    EXPECT_TRUE(client.Close());
    // The client's Close shuts the stream down, so the accepted side reads 0, the end of data.
    EXPECT_EQ(accepted.Receive(buffer.data(), 16), 0);
}

TEST(NetSocket, ConnectToAClosedPortRecordsTheRefusal)
{
    std::uint16_t port = 0;
    {
        // The probe is closed at the end of this scope, so its port is free and a connect to it is
        // refused.
        NetSocket probe(NewSocket(SOCK_STREAM));
        ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
        port = probe.GetLocalPort();
    }
    NetSocket client(NewSocket(SOCK_STREAM));
    EXPECT_FALSE(client.Connect("127.0.0.1", port));
    EXPECT_EQ(client.GetErrorText(), "WSAECONNREFUSED\nConnection refused");
    // A failed Connect leaves the socket closed.
    EXPECT_FALSE(client.IsOpen());
}

TEST(NetSocket, ReceiveFromNamesTheSender)
{
    BoundDatagram receiver;
    BoundDatagram sender;
    ASSERT_EQ(sender.socket.SendTo("127.0.0.1", "ping", 4, receiver.port), 4);

    std::array<char, 16> buffer{};
    std::string from;
    std::uint16_t fromPort = 0;
    ASSERT_EQ(receiver.socket.ReceiveFrom(buffer.data(), 16, from, fromPort), 4);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, sender.port);
}

TEST(NetSocket, OptionsRoundTripAndAnUnknownOptionIsRecorded)
{
    NetSocket socket(NewSocket(SOCK_DGRAM));
    ASSERT_TRUE(socket.SetOption(SOL_SOCKET, SO_BROADCAST, 1));
    std::int32_t value = 0;
    ASSERT_TRUE(socket.GetOption(SOL_SOCKET, SO_BROADCAST, value));
    EXPECT_EQ(value, 1);

    // 12345 is no socket-level option, so GetOption fails and records the text below.
    EXPECT_FALSE(socket.GetOption(SOL_SOCKET, 12345, value));
    EXPECT_EQ(socket.GetErrorText(), "WSAENOPROTOOPT\nBad protocol option");
}

TEST(NetSocket, ReceiveAllNeedsAPacketSocket)
{
    BoundDatagram bound;
    // Asking to receive all traffic is refused on a plain datagram socket with invalid-argument.
    EXPECT_FALSE(bound.socket.IoControl(SIO_RCVALL, 1));
    EXPECT_EQ(bound.socket.GetErrorText(), "WSAEINVAL\nInvalid argument");
}

TEST(NetSocket, HostLookups)
{
    NetSocket socket(NewSocket(SOCK_DGRAM));
    // Address lists are space-separated, with a space after the last entry as well; checks below
    // rely on that trailing space.
    EXPECT_EQ(socket.GetHostAddresses("127.0.0.1"), "127.0.0.1 ");
    EXPECT_NE(socket.GetHostAddresses("localhost").find("127.0.0.1 "), std::string::npos);
    EXPECT_EQ(socket.GetHostNameOf("127.0.0.1"), "");
    EXPECT_FALSE(socket.GetHostName().empty());

    const std::string local = NetSocket::GetLocalAddresses();
    EXPECT_NE(local.find("127.0.0.1 "), std::string::npos);
    EXPECT_EQ(local.back(), ' ');
}

}  // namespace
}  // namespace trawlet
