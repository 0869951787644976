#include "capture/CaptureHelperServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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

constexpr std::uint32_t kOldOpen = 1, kTrigger = 2, kOldOpened = 3, kStart = 4, kStatistics = 5, kFinish = 6;
constexpr int kWired = 7;
constexpr int kWireless = 9;  // the only wireless one

struct Pipe {
    int read = -1, write = -1;
    Pipe() { EXPECT_EQ(pipe2(&read, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int fd : {read, write})
            if (fd >= 0)
                ::close(fd);
    }
};

// A helper serving on one end of a socket pair with a scripted system; the
// window's client on the other.
class HelperServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        CaptureHelperServer::System system;
        system.startCapture = [this](int stream, bool receiveAll) {
            started.push_back(receiveAll);
            if (startError != 0) {
                ::close(stream);
                return startError;
            }
            // What the capturer would stream: one byte, proof of the pipe.
            const char mark = 'T';
            EXPECT_EQ(::write(stream, &mark, 1), 1);
            ::close(stream);
            return 0;
        };
        system.readStatistics = [](std::uint32_t& packets, std::uint32_t& drops) {
            packets = 1234;
            drops = 56;
            return 0;
        };
        system.finishCapture = [this] { ++finished; };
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

    HelperReply Ask(const std::vector<std::uint8_t>& record, int passing = -1)
    {
        return client->AskRaw(record, passing);
    }

    // Written by the serving thread only while the client waits for its reply.
    std::vector<bool> started;
    std::vector<int> triggered;
    int drops = 0;
    int finished = 0;
    int startError = 0;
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
        {"Short", {0x04, 0x00, 0x00}, HelperRefusal::BadLength},
        {"HeaderWithoutIndex", Record({kTrigger, 4}), HelperRefusal::BadLength},
        {"LengthFieldTooLong", Record({kTrigger, 8, kWireless, 0}), HelperRefusal::BadLength},
        {"LengthFieldTooShort", Record({kTrigger, 2, kWireless}), HelperRefusal::BadLength},
        {"TrailingBytes", Record({kTrigger, 4, kWireless}, 3), HelperRefusal::BadLength},
        {"Oversized", Record({kTrigger, 4, kWireless}, 500), HelperRefusal::BadLength},
        {"FieldsOnStatistics", Record({kStatistics, 4, 0}), HelperRefusal::BadLength},
        // A start names no ring size, interface or fanout group: a field
        // beyond the flags, or an unknown flag, is refused.
        {"StartWithRingSize", Record({kStart, 8, 1, 1u << 31}), HelperRefusal::BadLength},
        {"StartWithUnknownFlag", Record({kStart, 4, 2}), HelperRefusal::BadLength},
        {"StartWithFanoutFlag", Record({kStart, 4, 0x8000}), HelperRefusal::BadLength},
        // What once handed out packet sockets is no request now.
        {"OldOpenPacketSocket", Record({kOldOpen, 4, kWired}), HelperRefusal::UnknownKind},
        {"OldSocketsOpened", Record({kOldOpened, 0}), HelperRefusal::UnknownKind},
        {"UnknownKind", Record({42, 4, kWired}), HelperRefusal::UnknownKind},
        {"KindZero", Record({0, 0}), HelperRefusal::UnknownKind},
        {"IndexZero", Record({kTrigger, 4, 0}), HelperRefusal::BadIndex},
        {"IndexBeyondInt", Record({kTrigger, 4, 0x80000000u}), HelperRefusal::BadIndex},
        {"TriggerOnWiredInterface", Record({kTrigger, 4, kWired}), HelperRefusal::NotWireless},
        {"StatisticsBeforeCapture", Record({kStatistics, 0}), HelperRefusal::NotCapturing},
        {"FinishBeforeCapture", Record({kFinish, 0}), HelperRefusal::NotCapturing},
    };
    for (const Malformed& one : cases) {
        SCOPED_TRACE(one.name);
        const HelperReply reply = Ask(one.record);
        EXPECT_EQ(reply.refusal, one.refusal) << HelperRefusalText(reply.refusal);

        // Still serving: a good request right after is answered.
        now += 2s;
        EXPECT_EQ(client->TriggerScan(kWireless), 0);
    }
    EXPECT_EQ(triggered, std::vector<int>(cases.size(), kWireless));  // nothing refused reached the system
    EXPECT_TRUE(started.empty());
}

// A start carries exactly one descriptor, the write end of a pipe; anything
// else is refused before capture starts, and what came along is closed.
TEST_F(HelperServer, AStartNeedsExactlyOnePipesWriteEnd)
{
    Pipe pipe;
    Pipe other;
    const int socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int eventFd = eventfd(0, EFD_CLOEXEC);
    struct Case {
        const char* name;
        int passing;
    };
    const std::vector<Case> cases = {
        {"Nothing", -1}, {"ReadEnd", pipe.read}, {"Socket", socketFd}, {"EventFd", eventFd}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        EXPECT_EQ(Ask(Record({kStart, 4, 1}), one.passing).refusal, HelperRefusal::BadStream);
    }
    EXPECT_TRUE(started.empty());
    ::close(socketFd);
    ::close(eventFd);

    // The good one: the capturer gets the pipe, the window reads what it writes.
    int error = -1;
    std::uint64_t helper = 0;
    const int stream = client->StartCapture(true, error, helper);
    ASSERT_GE(stream, 0) << std::strerror(error);
    char mark = 0;
    EXPECT_EQ(::read(stream, &mark, 1), 1);
    EXPECT_EQ(mark, 'T');
    EXPECT_EQ(::read(stream, &mark, 1), 0);  // the helper's end was the only writer
    ::close(stream);
    EXPECT_EQ(started, std::vector<bool>{true});
    EXPECT_EQ(drops, 1);  // CAP_NET_RAW goes once the one socket is made
}

TEST_F(HelperServer, OneCaptureAHelperThenCountsAndFinish)
{
    int error = -1;
    std::uint64_t helper = 0;
    const int stream = client->StartCapture(false, error, helper);
    ASSERT_GE(stream, 0);
    ::close(stream);
    // A second capture socket is never made.
    EXPECT_EQ(client->StartCapture(true, error, helper), -1);
    EXPECT_EQ(error, EBUSY);
    Pipe pipe;
    EXPECT_EQ(Ask(Record({kStart, 4, 0}), pipe.write).refusal, HelperRefusal::AlreadyCapturing);
    EXPECT_EQ(started, std::vector<bool>{false});

    std::uint32_t packets = 0, dropped = 0;
    EXPECT_EQ(client->ReadStatistics(packets, dropped), 0);
    EXPECT_EQ(packets, 1234u);
    EXPECT_EQ(dropped, 56u);
    EXPECT_EQ(client->FinishCapture(), 0);
    EXPECT_EQ(finished, 1);
}

TEST_F(HelperServer, AFailedStartGivesTheSystemsReason)
{
    startError = EPERM;  // a helper without its capability
    int error = -1;
    std::uint64_t helper = 0;
    EXPECT_EQ(client->StartCapture(true, error, helper), -1);
    EXPECT_EQ(error, EPERM);
    EXPECT_EQ(drops, 0);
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
        {999ms, kWireless, EBUSY}, {1000ms, kWireless, 0},    {1200ms, kWired, ENODEV},
    };
    for (const Step& step : steps) {
        now = Clock::time_point{} + step.at;
        EXPECT_EQ(client->TriggerScan(step.ifindex), step.result) << "at " << step.at.count();
    }
    EXPECT_EQ(triggered, (std::vector<int>{kWireless, kWireless}));
    now += 100ms;
    EXPECT_EQ(Ask(Record({kTrigger, 4, kWireless})).refusal, HelperRefusal::TooSoon);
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
    std::uint64_t helper = 0;
    EXPECT_EQ(client.StartCapture(true, error, helper), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(client.TriggerScan(1), ENOENT);
    EXPECT_EQ(client.HelperProcess(), -1);
}

}  // namespace
}  // namespace trawlet
