#include "capture/CaptureHelperClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "capture/CaptureStream.h"

namespace trawlet {

namespace {

constexpr int kHelperChannel = 3;

std::string DirectoryOfProgram()
{
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    std::string text(path.data(), static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

HelperReply Failure(HelperRequestKind kind, int error)
{
    return {kind, HelperRefusal::Failed, error, 0, 0};
}

int ErrnoOf(const HelperReply& reply)
{
    switch (reply.refusal) {
    case HelperRefusal::None: return 0;
    case HelperRefusal::Failed: return reply.error != 0 ? reply.error : EIO;
    case HelperRefusal::BadIndex: return EADDRNOTAVAIL;
    case HelperRefusal::NotWireless: return ENODEV;
    case HelperRefusal::TooSoon:  // a scan is as good as under way
    case HelperRefusal::AlreadyCapturing: return EBUSY;
    default: return EPROTO;
    }
}

std::string HowItEnded(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    return "ended";
}

}  // namespace

std::string CaptureHelperPath()
{
    const std::string here = DirectoryOfProgram();
    if (here.empty())
        return {};
    // Found even when this user may not execute it: starting it then fails
    // with "permission denied", which tells the user what to do.
    std::string beside = here + "/trawlet-capture";
    if (Exists(beside))
        return beside;
    const auto slash = here.rfind('/');
    if (slash != std::string::npos) {
        std::string installed = here.substr(0, slash) + "/libexec/trawlet/trawlet-capture";
        if (Exists(installed))
            return installed;
    }
    return beside;  // missing: starting it fails with the reason
}

CaptureHelperClient::CaptureHelperClient(std::string program, std::chrono::milliseconds deadline)
    : program(std::move(program)), deadline(deadline)
{
}

CaptureHelperClient::CaptureHelperClient(int channel) : deadline(kDeadline), channel(channel)
{
    ::fcntl(channel, F_SETFL, ::fcntl(channel, F_GETFL) | O_NONBLOCK);
}

CaptureHelperClient::~CaptureHelperClient()
{
    Stop();
}

void CaptureHelperClient::Stop()
{
    if (channel >= 0)
        ::close(channel);  // the helper sees its peer go and ends
    channel = -1;
    if (child <= 0)
        return;
    // It ends at once; one that does not is not waited for long.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child = -1;
}

void CaptureHelperClient::Lose(const std::string& why, bool sayHow)
{
    std::string how;
    if (child > 0) {
        ::kill(child, SIGKILL);  // a stopped process goes too
        int status = 0;
        // How a helper that ended by itself ended; one that missed its
        // deadline ended by our kill, which says nothing.
        if (::waitpid(child, &status, 0) == child && sayHow)
            how = " (" + HowItEnded(status) + ")";
    }
    if (channel >= 0)
        ::close(channel);
    channel = -1;
    child = -1;
    if (notice)
        notice("The capture helper " + why + how + "; it is started again at the next request.");
}

void CaptureHelperClient::Abandon(std::uint64_t helper, const std::string& what, bool endedByItself)
{
    std::lock_guard guard(lock);
    if (helper == generation && channel >= 0)
        Lose(what, endedByItself);
}

int CaptureHelperClient::EnsureStarted()
{
    if (channel >= 0)
        return 0;
    if (startFailure != 0 || program.empty())
        return startFailure != 0 ? startFailure : ENOENT;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return startFailure = errno;
    // The child's end must not already be descriptor 3, where dup2 to itself
    // would keep its close-on-exec flag.
    int theirs = ends[1];
    if (theirs == kHelperChannel) {
        theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kHelperChannel + 1);
        ::close(ends[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, kHelperChannel);
    // Nothing of the window's beyond 0-2 and the channel reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, kHelperChannel + 1);
    char name[] = "trawlet-capture";
    char* arguments[] = {name, nullptr};
    char* environment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (spawned != 0) {
        ::close(ends[0]);
        return startFailure = spawned;
    }
    // Our end waits only as long as the deadline says.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    channel = ends[0];
    child = pid;
    ++generation;
    return 0;
}

HelperReply CaptureHelperClient::Ask(const HelperRequest& request, int passing)
{
    return AskRaw(EncodeHelperRequest(request), passing);
}

HelperReply CaptureHelperClient::AskRaw(const std::vector<std::uint8_t>& record, int passing)
{
    HelperRequestKind kind{};
    if (record.size() >= 4)
        std::memcpy(&kind, record.data(), sizeof kind);
    std::lock_guard guard(lock);
    if (const int error = EnsureStarted(); error != 0)
        return Failure(kind, error);

    const auto until = std::chrono::steady_clock::now() + deadline;
    // Waits for `events` on the channel until the deadline: false when it passed.
    auto await = [&](short events) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd wait{channel, events, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready > 0)
                return true;
            if (ready == 0)
                return false;
            if (errno != EINTR)
                return true;  // the call that follows reports it
        }
    };
    const std::string late =
        "did not answer within " + (deadline.count() % 1000 == 0 ? std::to_string(deadline.count() / 1000) + " s"
                                                                 : std::to_string(deadline.count()) + " ms");
    while (SendHelperRecord(channel, record, passing) < 0) {
        if (errno != EAGAIN) {
            Lose("could not be reached (" + std::string(std::strerror(errno)) + ")");
            return Failure(kind, EPIPE);
        }
        if (!await(POLLOUT)) {
            Lose(late, false);
            return Failure(kind, ETIMEDOUT);
        }
    }
    if (!await(POLLIN)) {
        Lose(late, false);
        return Failure(kind, ETIMEDOUT);
    }
    std::array<std::uint8_t, kHelperLargestRecord> bytes{};
    std::vector<int> passed;
    const ssize_t received = ReceiveHelperRecord(channel, bytes, passed);
    // No descriptor ever comes back: any that did is closed unread.
    for (const int fd : passed)
        ::close(fd);
    if (received <= 0) {
        Lose(received == 0 ? "ended" : "could not be read (" + std::string(std::strerror(errno)) + ")");
        return Failure(kind, EPIPE);
    }
    HelperReply reply;
    const std::size_t kept = std::min(static_cast<std::size_t>(received), bytes.size());
    if (static_cast<std::size_t>(received) != kept || !DecodeHelperReply(std::span(bytes.data(), kept), reply))
        reply = Failure(kind, EPROTO);
    return reply;
}

int CaptureHelperClient::StartCapture(bool receiveAll, int& error, std::uint64_t& helper)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    EnlargeStreamPipe(ends[0]);
    HelperRequest request{HelperRequestKind::StartCapture, 0, receiveAll ? kCaptureReceiveAll : 0};
    const HelperReply reply = Ask(request, ends[1]);
    // Only the helper writes: once it holds its copy, ours goes, so that
    // the helper's end is the stream's only writer and its end is our EOF.
    ::close(ends[1]);
    {
        std::lock_guard guard(lock);
        helper = generation;
    }
    error = ErrnoOf(reply);
    if (error != 0) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

int CaptureHelperClient::ReadStatistics(std::uint32_t& packets, std::uint32_t& drops)
{
    const HelperReply reply = Ask({HelperRequestKind::ReadStatistics, 0, 0});
    packets = reply.packets;
    drops = reply.drops;
    return ErrnoOf(reply);
}

int CaptureHelperClient::FinishCapture()
{
    return ErrnoOf(Ask({HelperRequestKind::FinishCapture, 0, 0}));
}

int CaptureHelperClient::TriggerScan(int ifindex)
{
    return ErrnoOf(Ask({HelperRequestKind::TriggerScan, static_cast<std::uint32_t>(ifindex), 0}));
}

}  // namespace trawlet
