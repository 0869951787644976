#include "capture/CaptureHelperServer.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "capture/CaptureHelperClient.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> Record(std::initializer_list<std::uint32_t> words, std::size_t extraBytes = 0)
{
    std::vector<std::uint8_t> out(words.size() * 4 + extraBytes, 0xAB);
    std::size_t at = 0;
    for (std::uint32_t w : words) {
        std::memcpy(out.data() + at, &w, 4);
        at += 4;
    }
    return out;
}

constexpr std::uint32_t kOpen = 1, kTrigger = 2, kOpened = 3;
constexpr int kLocal = 7;     // an interface with an IPv4 address of ours
constexpr int kBare = 8;      // one without
constexpr int kWireless = 9;  // the only wireless one

// A helper serving on one end of a socket pair with a scripted system; the
// window's client on the other.
class HelperServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        CaptureHelperServer::System system;
        system.openPacketSocket = [this](int ifindex, int& error) {
            opened.push_back(ifindex);
            if (openError != 0) {
                error = openError;
                return -1;
            }
            return eventfd(0, EFD_CLOEXEC);
        };
        system.hasLocalIpv4 = [](int ifindex) { return ifindex == kLocal || ifindex == kWireless; };
        system.isWireless = [](int ifindex) { return ifindex == kWireless; };
        system.triggerScan = [this](int ifindex) {
            triggered.push_back(ifindex);
            return 0;
        };
        system.dropRawCapture = [this] {
            ++drops;
            return 0;
        };
        system.now = [this] { return now; };
        server = std::make_unique<CaptureHelperServer>(ends[1], std::move(system));
        serverEnd = ends[1];
        serving = std::thread([this] { served = server->Serve(); });
        client = std::make_unique<CaptureHelperClient>(ends[0]);
    }

    void TearDown() override
    {
        client.reset();  // closes our end: the helper must end by itself
        if (serving.joinable())
            serving.join();
        ::close(serverEnd);
    }

    HelperReply Ask(const std::vector<std::uint8_t>& record, int& descriptor)
    {
        return client->AskRaw(record, descriptor);
    }

    // Written by the serving thread only while the client waits for its reply.
    std::vector<int> opened;
    std::vector<int> triggered;
    int drops = 0;
    int openError = 0;
    Clock::time_point now{};

    int serverEnd = -1;
    int served = -1;
    std::unique_ptr<CaptureHelperServer> server;
    std::thread serving;
    std::unique_ptr<CaptureHelperClient> client;
};

struct Malformed {
    const char* name;
    std::vector<std::uint8_t> record;
    HelperRefusal refusal;
};

TEST_F(HelperServer, RefusesEachMalformedRequestWithItsReasonAndServesTheNext)
{
    const std::vector<Malformed> cases = {
        {"Short", {0x01, 0x00, 0x00}, HelperRefusal::BadLength},
        {"HeaderWithoutIndex", Record({kOpen, 4}), HelperRefusal::BadLength},
        {"LengthFieldTooLong", Record({kOpen, 8, kLocal, 0}), HelperRefusal::BadLength},
        {"LengthFieldTooShort", Record({kOpen, 2, kLocal}), HelperRefusal::BadLength},
        {"TrailingBytes", Record({kOpen, 4, kLocal}, 3), HelperRefusal::BadLength},
        {"Oversized", Record({kOpen, 4, kLocal}, 500), HelperRefusal::BadLength},
        {"FieldsOnSocketsOpened", Record({kOpened, 4, kLocal}), HelperRefusal::BadLength},
        {"UnknownKind", Record({42, 4, kLocal}), HelperRefusal::UnknownKind},
        {"KindZero", Record({0, 0}), HelperRefusal::UnknownKind},
        {"IndexZero", Record({kOpen, 4, 0}), HelperRefusal::BadIndex},
        {"IndexBeyondInt", Record({kTrigger, 4, 0x80000000u}), HelperRefusal::BadIndex},
        {"NoLocalAddress", Record({kOpen, 4, kBare}), HelperRefusal::NoLocalAddress},
        {"TriggerOnWiredInterface", Record({kTrigger, 4, kLocal}), HelperRefusal::NotWireless},
    };
    for (const Malformed& one : cases) {
        SCOPED_TRACE(one.name);
        int descriptor = -1;
        const HelperReply reply = Ask(one.record, descriptor);
        EXPECT_EQ(reply.refusal, one.refusal) << HelperRefusalText(reply.refusal);
        EXPECT_EQ(descriptor, -1);

        // Still serving: a good request right after gets its socket.
        int error = -1;
        const int fd = client->OpenPacketSocket(kLocal, error);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(error, 0);
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(opened, std::vector<int>(cases.size(), kLocal));  // nothing refused reached the system
    EXPECT_TRUE(triggered.empty());
}

TEST_F(HelperServer, PassesTheSocketOrTheSystemsReason)
{
    int error = -1;
    const int fd = client->OpenPacketSocket(kLocal, error);
    ASSERT_GE(fd, 0);
    std::uint64_t value = 1;
    EXPECT_EQ(::write(fd, &value, sizeof value), static_cast<ssize_t>(sizeof value));  // a live descriptor here
    ::close(fd);

    openError = EPERM;  // a helper without its capability
    EXPECT_EQ(client->OpenPacketSocket(kLocal, error), -1);
    EXPECT_EQ(error, EPERM);
}

TEST_F(HelperServer, AtMostOneTriggerPerInterfacePerSecond)
{
    struct Step {
        Clock::duration at;
        int ifindex;
        int result;
    };
    const std::vector<Step> steps = {
        {0ms, kWireless, 0},       {500ms, kWireless, EBUSY},  // too soon: counts as a scan under way
        {999ms, kWireless, EBUSY}, {1000ms, kWireless, 0},    {1200ms, kLocal, ENODEV},
    };
    for (const Step& step : steps) {
        now = Clock::time_point{} + step.at;
        EXPECT_EQ(client->TriggerScan(step.ifindex), step.result) << "at " << step.at.count();
    }
    EXPECT_EQ(triggered, (std::vector<int>{kWireless, kWireless}));
    int descriptor = -1;
    now += 100ms;
    EXPECT_EQ(Ask(Record({kTrigger, 4, kWireless}), descriptor).refusal, HelperRefusal::TooSoon);
}

TEST_F(HelperServer, NoPacketSocketsOnceAllAreOpen)
{
    client->SocketsOpened();
    int error = 0;
    EXPECT_EQ(client->OpenPacketSocket(kLocal, error), -1);
    EXPECT_EQ(error, EPERM);
    int descriptor = -1;
    EXPECT_EQ(Ask(Record({kOpen, 4, kLocal}), descriptor).refusal, HelperRefusal::SocketsClosed);
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(opened.empty());
    // Scans go on.
    EXPECT_EQ(client->TriggerScan(kWireless), 0);
}

TEST_F(HelperServer, EndsWhenTheWindowCloses)
{
    client.reset();
    serving.join();
    EXPECT_EQ(served, 0);
}

TEST(HelperClient, AMissingHelperFailsEveryRequestWithItsReason)
{
    CaptureHelperClient client("/nonexistent/trawlet-capture");
    int error = 0;
    EXPECT_EQ(client.OpenPacketSocket(1, error), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(client.TriggerScan(1), ENOENT);
    EXPECT_EQ(client.HelperProcess(), -1);
}

}  // namespace
}  // namespace trawlet
