#include "capture/CaptureHelperClient.h"

#include <fcntl.h>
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
    return {kind, HelperRefusal::Failed, error};
}

int ErrnoOf(const HelperReply& reply)
{
    switch (reply.refusal) {
    case HelperRefusal::None: return 0;
    case HelperRefusal::Failed: return reply.error != 0 ? reply.error : EIO;
    case HelperRefusal::BadIndex:
    case HelperRefusal::NoLocalAddress: return EADDRNOTAVAIL;
    case HelperRefusal::NotWireless: return ENODEV;
    case HelperRefusal::TooSoon: return EBUSY;
    case HelperRefusal::SocketsClosed: return EPERM;
    default: return EPROTO;
    }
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

CaptureHelperClient::CaptureHelperClient(std::string program) : program(std::move(program)) {}

CaptureHelperClient::CaptureHelperClient(int channel) : channel(channel) {}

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child = -1;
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
    channel = ends[0];
    child = pid;
    return 0;
}

HelperReply CaptureHelperClient::Ask(const HelperRequest& request, int& descriptor)
{
    return AskRaw(EncodeHelperRequest(request), descriptor);
}

HelperReply CaptureHelperClient::AskRaw(const std::vector<std::uint8_t>& record, int& descriptor)
{
    descriptor = -1;
    HelperRequestKind kind{};
    if (record.size() >= 4)
        std::memcpy(&kind, record.data(), sizeof kind);
    std::lock_guard guard(lock);
    if (const int error = EnsureStarted(); error != 0)
        return Failure(kind, error);

    if (SendHelperRecord(channel, record) < 0)
        return Failure(kind, errno);

    std::array<std::uint8_t, kHelperLargestRecord> bytes{};
    std::vector<int> passed;
    const ssize_t received = ReceiveHelperRecord(channel, bytes, passed);
    if (received < 0)
        return Failure(kind, errno);
    if (received == 0)
        return Failure(kind, EPIPE);  // the helper has gone

    // Exactly one descriptor, and only with an accepted open; any other is closed.
    for (const int fd : passed) {
        if (descriptor < 0)
            descriptor = fd;
        else
            ::close(fd);
    }
    HelperReply reply;
    const std::size_t kept = std::min(static_cast<std::size_t>(received), bytes.size());
    if (static_cast<std::size_t>(received) != kept || !DecodeHelperReply(std::span(bytes.data(), kept), reply))
        reply = Failure(kind, EPROTO);
    if (reply.refusal != HelperRefusal::None && descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    return reply;
}

int CaptureHelperClient::OpenPacketSocket(int ifindex, int& error)
{
    int descriptor = -1;
    const HelperReply reply =
        Ask({HelperRequestKind::OpenPacketSocket, static_cast<std::uint32_t>(ifindex)}, descriptor);
    error = ErrnoOf(reply);
    if (error == 0 && descriptor < 0)
        error = EPROTO;
    return error == 0 ? descriptor : -1;
}

int CaptureHelperClient::TriggerScan(int ifindex)
{
    int descriptor = -1;
    return ErrnoOf(Ask({HelperRequestKind::TriggerScan, static_cast<std::uint32_t>(ifindex)}, descriptor));
}

void CaptureHelperClient::SocketsOpened()
{
    int descriptor = -1;
    Ask({HelperRequestKind::SocketsOpened, 0}, descriptor);
}

}  // namespace trawlet
