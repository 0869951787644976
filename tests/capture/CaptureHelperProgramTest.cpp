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
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureNamespace.h"
#include "capture/CaptureHelperClient.h"
#include "capture/CaptureSource.h"
#include "capture/ProcessCapabilities.h"
#include "capture/RawListener.h"
#include "support/TempDirectory.h"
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

// The inodes of the packet sockets of this network namespace.
std::set<std::string> PacketSocketInodes()
{
    std::ifstream table("/proc/net/packet");
    std::set<std::string> inodes;
    std::string line;
    std::getline(table, line);  // the column titles; the inode is the last column
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, last;
        while (fields >> field)
            last = field;
        inodes.insert(last);
    }
    return inodes;
}

// The packet sockets among a process's descriptors.
int PacketSocketsHeldBy(const std::string& pid)
{
    const std::set<std::string> packet = PacketSocketInodes();
    int held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd")) {
        std::error_code gone;
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        if (!gone && target.rfind("socket:[", 0) == 0 && packet.count(target.substr(8, target.size() - 9)) != 0)
            ++held;
    }
    return held;
}

bool IsFifo(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

TEST_F(HelperProgram, StartsBareAndStreamsWithoutHandingOutItsSocket)
{
    // A descriptor the window forgot to mark close-on-exec must not reach it.
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);

    int error = -1;
    std::uint64_t helper = 0;
    const int stream = client.StartCapture(true, error, helper);
    ASSERT_GE(stream, 0) << std::strerror(error);
    // What comes back is the read end of our own pipe, nothing of the helper's.
    EXPECT_TRUE(IsFifo(stream));
    EXPECT_EQ(PacketSocketsHeldBy("self"), 0);
    EXPECT_EQ(PacketSocketInodes().size(), 1u);  // the helper's one

    const std::string pid = std::to_string(client.HelperProcess());
    EXPECT_EQ(PacketSocketsHeldBy(pid), 1);
    std::ifstream environment("/proc/" + pid + "/environ");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(environment), {}), "");
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd")) {
        const int number = std::stoi(entry.path().filename().string());
        std::error_code gone;  // a netlink socket of its own may close meanwhile
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        // Beyond 0-2 and the channel, only what it made itself: sockets, the
        // ring's wake-up, the stream's write end.
        EXPECT_TRUE(gone || number <= 3 || target.rfind("socket:", 0) == 0 || target.rfind("pipe:", 0) == 0 ||
                    target.find("eventfd") != std::string::npos)
            << number << " -> " << target;
    }
    ::close(leak[0]);
    ::close(leak[1]);
    // The one capture socket is made: CAP_NET_RAW is gone for good, what
    // scan triggers need stays.
    EXPECT_EQ(CapabilityMask(pid, "CapPrm"), kNetAdmin);
    EXPECT_EQ(CapabilityMask(pid, "CapEff"), kNetAdmin);

    std::uint32_t packets = 0, drops = 0;
    EXPECT_EQ(client.ReadStatistics(packets, drops), 0);
    EXPECT_EQ(client.TriggerScan(static_cast<int>(if_nametoindex("lo"))), ENODEV);  // lo is not wireless
    EXPECT_EQ(client.AskRaw({1, 2, 3}).refusal, HelperRefusal::BadLength);
    ::close(stream);
}

// What a member of the group could try, driving the helper directly: every
// attempt is refused, no packet socket ever reaches it, and the helper
// keeps its one socket.
TEST_F(HelperProgram, AMemberCanOnlyReadWhatItCaptures)
{
    int error = -1;
    std::uint64_t helper = 0;
    const int stream = client.StartCapture(false, error, helper);
    ASSERT_GE(stream, 0) << std::strerror(error);

    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    auto words = [](std::initializer_list<std::uint32_t> list) {
        std::vector<std::uint8_t> out(list.size() * 4);
        std::size_t at = 0;
        for (const std::uint32_t w : list) {
            std::memcpy(out.data() + at, &w, 4);
            at += 4;
        }
        return out;
    };
    struct Attempt {
        const char* name;
        std::vector<std::uint8_t> record;
        HelperRefusal refusal;
    };
    const std::vector<Attempt> attempts = {
        {"SecondCaptureSocket", words({4, 4, 1}), HelperRefusal::AlreadyCapturing},
        {"RingSizeOfItsChoosing", words({4, 8, 1, 2u << 30}), HelperRefusal::BadLength},
        {"FanoutGroup", words({4, 4, 0x10000}), HelperRefusal::BadLength},
        {"PacketSocketForAnInterface", words({1, 4, 1}), HelperRefusal::UnknownKind},
        {"SendAFrame", words({7, 4, 1}), HelperRefusal::UnknownKind},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        EXPECT_EQ(client.AskRaw(attempt.record, ends[1]).refusal, attempt.refusal);
    }
    ::close(ends[0]);
    ::close(ends[1]);
    // Nothing it holds can send: the window's descriptors hold no packet
    // socket, the stream is a pipe's read end, the namespace one socket.
    EXPECT_EQ(PacketSocketsHeldBy("self"), 0);
    EXPECT_TRUE(IsFifo(stream));
    EXPECT_LT(::write(stream, "x", 1), 0);
    EXPECT_EQ(PacketSocketInodes().size(), 1u);
    ::close(stream);
}

// libnl reads its debug switches in constructors, before main: the helper
// starts again without an environment, so a caller's switches do nothing
// from then on. What a constructor of the first start prints before main can
// act (its cache registrations, no address) is all that may show; the dumps
// of messages and heap addresses the switches would bring never do.
TEST_F(HelperProgram, ACallersEnvironmentReachesNothing)
{
    int ends[2], errors[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    char name[] = "trawlet-capture";
    char* arguments[] = {name, nullptr};
    char debug[] = "NLDBG=5", callbacks[] = "NLCB=debug", locale[] = "LC_ALL=C";
    char* environment[] = {debug, callbacks, locale, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TRAWLET_CAPTURE_HELPER, &actions, nullptr, arguments, environment), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ::close(errors[1]);
    {
        CaptureHelperClient direct(ends[0]);
        // Served: it talks to nl80211 for the answer, where libnl would print.
        EXPECT_EQ(direct.TriggerScan(static_cast<int>(if_nametoindex("lo"))), ENODEV);
        std::ifstream seen("/proc/" + std::to_string(pid) + "/environ");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(seen), {}), "");
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    ::close(errors[0]);
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find("nl_cache_mngt_register: Registered cache operations"), std::string::npos) << line;
    EXPECT_EQ(printed.find("0x"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("NETLINK MESSAGE"), std::string::npos) << printed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(HelperProgram, EndsWhenItsPeerCloses)
{
    EXPECT_EQ(client.TriggerScan(static_cast<int>(if_nametoindex("lo"))), ENODEV);
    const pid_t pid = client.HelperProcess();
    ASSERT_GT(pid, 0);
    // Started by root, it keeps the two capabilities it needs and no other.
    EXPECT_EQ(CapabilityMask(std::to_string(pid), "CapPrm"), kNetRaw | kNetAdmin);
    {
        CaptureHelperClient gone(TRAWLET_CAPTURE_HELPER);
        int error = 0;
        std::uint64_t helper = 0;
        ::close(gone.StartCapture(true, error, helper));
        ASSERT_GT(gone.HelperProcess(), 0);
        // The destructor closes the channel and reaps the helper.
    }
    EXPECT_EQ(::kill(pid, 0), 0);  // the first one is still serving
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

void SendLoopbackUdp(int count)
{
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(40433);  // 0x9df1
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i)
        sendto(out, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(out);
}

TEST_F(HelperProgram, AWindowWithoutCapabilitiesCapturesThroughIt)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto helper = std::make_shared<CaptureHelperClient>(TRAWLET_CAPTURE_HELPER);
        if (KeepOnlyCapabilities(0) != 0)
            _exit(10);
        for (const char* key : {"CapPrm", "CapEff", "CapAmb"}) {
            if (CapabilityMask("self", key) != 0)
                _exit(11);
        }
        // Without the helper, nothing.
        if (::socket(AF_PACKET, SOCK_DGRAM, 0) >= 0 || errno != EPERM)
            _exit(12);
        RawListener listener(CountUdp, std::make_shared<HelperCaptureSource>(helper));
        if (!listener.Start())
            _exit(13);
        SendLoopbackUdp(5);
        testing::WaitUntil([&] { return received.load() >= 5; });
        listener.Stop();
        if (PacketSocketsHeldBy("self") != 0)
            _exit(15);
        _exit(received.load() == 5 ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: capset, 11: capabilities left, 12: packet socket without helper, "
                                         "13: listener did not start, 14: datagrams missing, 15: a packet socket";
}

// Notices as the window gets them, from any thread.
class Notices {
public:
    void operator()(const std::string& text)
    {
        std::lock_guard guard(lock);
        lines.push_back(text);
    }
    bool Any(const std::string& part)
    {
        std::lock_guard guard(lock);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::size_t Count()
    {
        std::lock_guard guard(lock);
        return lines.size();
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

// Capture comes back once a helper answers: loopback datagrams sent until
// the listener has seen some.
bool CapturesAgain()
{
    const int before = received.load();
    return testing::WaitUntil(
        [&] {
            SendLoopbackUdp(1);
            return received.load() > before;
        },
        20s);
}

// A helper that stops before its first answer (the first one this script
// starts), then the real one.
class StoppedHelper : public HelperProgram {
protected:
    void SetUp() override
    {
        HelperProgram::SetUp();
        if (IsSkipped())
            return;
        marker = (scratch.Path() / "stopped").string();
        script = (scratch.Path() / "helper.sh").string();
        std::ofstream(script) << "#!/bin/sh\n"
                              << "if [ ! -e " << marker << " ]; then echo $$ > " << marker << "; kill -STOP $$; fi\n"
                              << "exec " << TRAWLET_CAPTURE_HELPER << "\n";
        ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    }

    pid_t FirstHelper() const
    {
        std::ifstream in(marker);
        pid_t pid = -1;
        in >> pid;
        return pid;
    }

    testing::TempDirectory scratch;
    std::string marker, script;
};

TEST_F(StoppedHelper, BeforeItsFirstAnswerIsGivenUpInTimeAndCaptureComesBack)
{
    Notices notices;
    // Long enough for the real helper's start on a busy machine, under a
    // sanitizer: it must answer within the same deadline.
    auto helper = std::make_shared<CaptureHelperClient>(script, 2s);
    helper->SetNotice(std::ref(notices));
    received = 0;
    RawListener listener(CountUdp, std::make_shared<HelperCaptureSource>(helper), std::ref(notices));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(listener.Start());  // given up within the deadline: the start goes on
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_TRUE(notices.Any("did not answer within 2 s"));
    EXPECT_FALSE(notices.Any("signal")) << "our own kill is no news";
    EXPECT_EQ(notices.Count(), 1u);
    // Killed and reaped: no stopped helper is left behind.
    const pid_t first = FirstHelper();
    ASSERT_GT(first, 0);
    EXPECT_NE(::kill(first, 0), 0);
    EXPECT_EQ(errno, ESRCH);

    EXPECT_TRUE(CapturesAgain());
    EXPECT_TRUE(notices.Any("Capture resumed."));
    listener.Stop();
}

TEST_F(HelperProgram, KilledMidRunIsToldAndCaptureComesBack)
{
    Notices notices;
    auto helper = std::make_shared<CaptureHelperClient>(TRAWLET_CAPTURE_HELPER);
    helper->SetNotice(std::ref(notices));
    received = 0;
    RawListener listener(CountUdp, std::make_shared<HelperCaptureSource>(helper), std::ref(notices));
    ASSERT_TRUE(listener.Start());
    ASSERT_TRUE(CapturesAgain());
    const pid_t first = helper->HelperProcess();
    ASSERT_EQ(::kill(first, SIGKILL), 0);

    EXPECT_TRUE(testing::WaitUntil([&] { return notices.Any("ended (ended by signal 9"); }));
    EXPECT_TRUE(CapturesAgain());
    EXPECT_NE(helper->HelperProcess(), first);
    EXPECT_TRUE(notices.Any("Capture resumed."));
    listener.Stop();
}

// A helper that never answers holds nobody up: a scan trigger gives up at
// the deadline, and the next request meets a new helper.
TEST_F(StoppedHelper, AScanTriggerGivesUpAtTheDeadline)
{
    Notices notices;
    CaptureHelperClient helper(script, 2s);
    helper.SetNotice(std::ref(notices));
    EXPECT_EQ(helper.TriggerScan(1), ETIMEDOUT);
    EXPECT_TRUE(notices.Any("did not answer within 2 s"));
    EXPECT_EQ(helper.TriggerScan(static_cast<int>(if_nametoindex("lo"))), ENODEV);  // the real one answers
    EXPECT_EQ(notices.Count(), 1u);
}

}  // namespace
}  // namespace trawlet
