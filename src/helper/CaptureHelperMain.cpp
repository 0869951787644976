// trawlet-capture: the only part of Trawlet that holds capabilities. The
// window starts it with one end of a socket pair as descriptor 3; it captures
// this machine's IPv4 traffic into a pipe the window passes it and sends
// Wi-Fi scan triggers, nothing else, and ends when the window closes its
// end. Its packet socket never leaves it. No Qt, no files, no environment.

#include <linux/capability.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/CaptureHelperServer.h"
#include "capture/CaptureRing.h"
#include "capture/ProcessCapabilities.h"
#include "platform/Nl80211Session.h"

namespace {

constexpr int kChannel = 3;

bool ChannelIsOurs()
{
    int type = 0;
    socklen_t length = sizeof type;
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    return getsockopt(kChannel, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET &&
           getsockname(kChannel, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 &&
           address.ss_family == AF_UNIX;
}

bool IsWireless(trawlet::Nl80211Session& nl80211, int ifindex)
{
    std::vector<trawlet::WirelessInterface> interfaces;
    if (nl80211.Interfaces(interfaces) != 0)
        return false;
    for (const auto& interface : interfaces) {
        if (static_cast<int>(interface.ifindex) == ifindex)
            return true;
    }
    return false;
}

}  // namespace

int main(int, char** argv)
{
    // Whatever the caller's environment names (locale files, plugin paths,
    // resolver settings, libnl's debug switches) plays no part here. Some of
    // it is read by constructors before main, so clearing it now is too late:
    // the program starts again with none.
    if (environ != nullptr && environ[0] != nullptr) {
        char* none[] = {nullptr};
        ::execve("/proc/self/exe", argv, none);
        return 2;  // never run with an environment
    }
    // Only the channel stays open beyond the standard three.
    ::syscall(SYS_close_range, kChannel + 1, UINT_MAX, 0);
    if (!ChannelIsOurs())
        return 2;
    // Ctrl+C in the terminal and a hang-up reach the whole process group; the
    // window ends in order on them and this ends when the window has gone,
    // not before it (it may still be asked for a last scan meanwhile).
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    // A window that has gone shows as EPIPE on the stream, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    // Started by root it would hold every capability: it keeps the two it needs.
    trawlet::KeepOnlyCapabilities(std::uint64_t{1} << CAP_NET_RAW | std::uint64_t{1} << CAP_NET_ADMIN);

    trawlet::Nl80211Session nl80211;
    const bool nl80211Ready = nl80211.Connect() == 0;

    trawlet::CaptureRing ring;
    trawlet::CaptureHelperServer::System system;
    system.startCapture = [&ring](int stream, bool receiveAll) { return ring.Start(stream, receiveAll); };
    system.readStatistics = [&ring](std::uint32_t& packets, std::uint32_t& drops) {
        return ring.ReadStatistics(packets, drops) ? 0 : EBADF;
    };
    system.finishCapture = [&ring] { ring.Finish(); };
    system.isWireless = [&](int ifindex) { return nl80211Ready && IsWireless(nl80211, ifindex); };
    system.triggerScan = [&](int ifindex) { return nl80211.TriggerScan(static_cast<std::uint32_t>(ifindex)); };
    system.dropRawCapture = [] { return trawlet::DropCapability(CAP_NET_RAW); };

    trawlet::CaptureHelperServer server(kChannel, std::move(system));
    return server.Serve() == 0 ? 0 : 1;
}
