// What the kernel hands over with segmentation offloads, which loopback
// always has: TCP datagrams far larger than one segment on the wire. Each
// must be listed with its real size and its whole payload.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "CaptureNamespace.h"
#include "capture/RawListener.h"
#include "filters/FilterSet.h"
#include "packets/PacketIntake.h"
#include "packets/PacketStore.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;

// Fixed port, so Keep can pick out only this test's stream among everything captured on loopback.
constexpr std::uint16_t kPort = 40455;

// Written from the listener's thread through Keep and read by the test thread, so both sides take
// seenLock.
std::mutex seenLock;
std::vector<CapturedPacket> seen;
// Keeps a copy of each stored TCP packet sent to kPort and ignores evictions.
struct Keep final : PacketStoreObserver {
    void PacketAdded(const CapturedPacket& packet, std::uint64_t) override
    {
        if (packet.tcp && packet.tcp->destinationPort == kPort) {
            std::lock_guard guard(seenLock);
            seen.push_back(packet);
        }
    }
    void OldestEvicted(std::uint64_t) override {}
};

TEST(OffloadCapture, LargeLoopbackSegmentsKeepTheirSizeAndEveryByte)
{
    if (!test::CaptureSkipReason().empty())
        GTEST_SKIP() << test::CaptureSkipReason();
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    Keep keep;
    PacketStore packets({&keep});
    // Each captured datagram goes through the intake's filters into the store, and the store
    // reports it to Keep.
    RawListener listener([&](const ReceivedDatagram& datagram) { intake.Take(datagram, packets); },
                         std::make_shared<LocalCaptureSource>());
    ASSERT_TRUE(listener.Start()) << listener.GetErrorText();

    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kPort);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    std::vector<std::uint8_t> sent(256 * 1024);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::thread reader([&] {
        const int peer = ::accept(server, nullptr, nullptr);
        std::vector<std::uint8_t> sink(1 << 16);
        while (::read(peer, sink.data(), sink.size()) > 0) {
        }
        ::close(peer);
    });
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::write(client, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::shutdown(client, SHUT_WR);
    reader.join();
    ::close(client);
    ::close(server);

    // The segments carry the stream; put back by sequence number, since a
    // busy machine may see a segment sent again. The handshake carries none.
    std::vector<std::uint8_t> listed(sent.size());
    std::vector<bool> covered(sent.size());
    std::int32_t largest = 0;
    std::size_t bytesCovered = 0;
    const auto limit = std::chrono::steady_clock::now() + 5s;
    // Polls for up to five seconds and rebuilds the coverage from every packet seen so far on each
    // pass, so packets that arrive late are still counted.
    while (std::chrono::steady_clock::now() < limit && bytesCovered < sent.size()) {
        std::this_thread::sleep_for(50ms);
        std::lock_guard guard(seenLock);
        std::fill(covered.begin(), covered.end(), false);
        bytesCovered = 0;
        std::optional<std::uint32_t> first;
        for (const CapturedPacket& p : seen) {
            EXPECT_GE(p.payloadLength, 0);
            largest = std::max(largest, p.payloadLength);
            if (!p.payload || p.payload->empty())
                continue;
            if (!first)
                first = p.tcp->sequenceNumber;
            // Offsets are taken in 32-bit arithmetic so that a sequence number that wraps still
            // maps right: a first value of 4294967000 and a later one of 200 give offset 496.
            const std::size_t at = static_cast<std::uint32_t>(p.tcp->sequenceNumber - *first);
            for (std::size_t i = 0; i < p.payload->size() && at + i < listed.size(); ++i) {
                listed[at + i] = (*p.payload)[i];
                // Each byte is counted once, so a segment that is sent again fills no byte twice
                // and cannot push bytesCovered past the stream's size.
                if (!covered[at + i]) {
                    covered[at + i] = true;
                    ++bytesCovered;
                }
            }
        }
    }
    listener.Stop();
    // A payload above 4096 bytes shows that segments bigger than one on the wire were captured
    // whole.
    EXPECT_GT(largest, 4096);  // offloads did hand over super-packets
    EXPECT_EQ(bytesCovered, sent.size());
    EXPECT_TRUE(listed == sent);
}

}  // namespace
}  // namespace trawlet
