/*
 * Puts the calling thread into a network namespace of its own for capture tests and reports why
 * not as a skip message. Each step returns an empty string on success, else a reason built from
 * errno. EnterOwnNetworkNamespace unshares and then brings lo up. OwnNetworkNamespace does the
 * same but first keeps a descriptor to the namespace it leaves, so its destructor can return there
 * with setns, and it ends by probing packet sockets.
 */
#include "support/NetworkNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trawlet::testing {

namespace {

// Must run straight after the failing call, before anything else can change errno.
std::string Because(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that setting IFF_UP keeps the interface's other flags. If the
    // read fails, the && below skips the write.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    // close may overwrite errno, so it is kept and put back for the caller's Because to report the
    // ioctl's failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return up;
}

std::string Unshare()
{
    return unshare(CLONE_NEWNET) == 0 ? std::string()
                                      : Because("a network namespace of our own needs CAP_SYS_ADMIN, unshare failed");
}

std::string LoopbackUp()
{
    return BringLoopbackUp() ? std::string() : Because("cannot bring lo up in the test's network namespace");
}

}  // namespace

std::string EnterOwnNetworkNamespace()
{
    std::string reason = Unshare();
    // lo is brought up only once the unshare worked. Otherwise the unshare's reason is returned as
    // it is.
    return reason.empty() ? LoopbackUp() : reason;
}

std::string PacketSocketsRefused()
{
    // The socket is only a probe, closed at once. Opening it at all shows packet sockets are
    // allowed here.
    const int probe = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (probe < 0)
        return Because("packet sockets need CAP_NET_RAW");
    ::close(probe);
    return {};
}

// Opened before unsharing, while this path still names the namespace being left.
OwnNetworkNamespace::OwnNetworkNamespace() : previous(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
{
    if (previous < 0) {
        skipReason = Because("cannot open this thread's network namespace");
        return;
    }
    skipReason = Unshare();
    if (!skipReason.empty())
        return;
    // Set as soon as the unshare succeeds, before the later checks, so the destructor goes back
    // even when lo or packet sockets fail and the test is skipped.
    entered = true;
    skipReason = LoopbackUp();
    if (skipReason.empty())
        skipReason = PacketSocketsRefused();
}

OwnNetworkNamespace::~OwnNetworkNamespace()
{
    // Only a thread that actually unshared is moved back. Without a successful unshare it never
    // left.
    if (entered)
        setns(previous, CLONE_NEWNET);
    if (previous >= 0)
        close(previous);
}

}  // namespace trawlet::testing
