#include "capture/CaptureSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace trawlet {

namespace {

// Without a ring: a generous queue, forced past rmem_max when we may.
constexpr int kReceiveBuffer = 8 << 20;
// Whole datagrams into the ring; the caller's buffer decides what it keeps.
constexpr std::uint32_t kSnapLength = 262144;

// Walks the system's address list; each entry's name (an alias label such as
// "eth0:1" included) resolves to the index of the interface that holds it.
template <typename Visit>
bool AnyEntryOf(int ifindex, Visit visit)
{
    if (ifindex <= 0)
        return false;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
        found = static_cast<int>(if_nametoindex(entry->ifa_name)) == ifindex && visit(*entry);
    }
    freeifaddrs(interfaces);
    return found;
}

bool IsLoopback(int ifindex)
{
    return AnyEntryOf(ifindex, [](const ifaddrs& entry) { return (entry.ifa_flags & IFF_LOOPBACK) != 0; });
}

bool AttachFilter(int fd, int ifindex, int loopbackIndex)
{
    // Keep IPv4 of the one interface asked for; drop the outgoing copy of a
    // loopback packet. Classic BPF on the kernel's own packet fields, before
    // anything is copied. Whoever holds the socket may bind it elsewhere, so
    // the interface is checked here, where it cannot be undone (the filter is
    // locked below). Index 0 (every interface) is only for in-process use.
    constexpr std::uint32_t kIp = ETH_P_IP;
    const auto wanted = static_cast<std::uint32_t>(ifindex);
    const auto loopback = static_cast<std::uint32_t>(loopbackIndex);
    sock_filter one[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIp, 0, 6),
        /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_IFINDEX)),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, wanted, 0, 4),
        /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 1),
        /* 6 */ BPF_STMT(BPF_RET | BPF_K, wanted == loopback ? 0 : kSnapLength),
        /* 7 */ BPF_STMT(BPF_RET | BPF_K, kSnapLength),
        /* 8 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_filter every[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIp, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_IFINDEX)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, loopback, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, kSnapLength),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program = ifindex != 0 ? sock_fprog{static_cast<unsigned short>(std::size(one)), one}
                                      : sock_fprog{static_cast<unsigned short>(std::size(every)), every};
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return false;
    const int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) == 0;
}

}  // namespace

int OpenCaptureSocket(int ifindex, int& error)
{
    error = 0;
    // Protocol 0 receives nothing until bind names the interface and
    // ETH_P_ALL, so no stranger's packet slips in before the filter is on.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    const int loopbackIndex = ifindex == 0 ? LoopbackIndex() : (IsLoopback(ifindex) ? ifindex : 0);
    if (!AttachFilter(fd, ifindex, loopbackIndex)) {
        error = errno;
        ::close(fd);
        return -1;
    }
    const int size = kReceiveBuffer;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

bool FindInterfaceOfAddress(const std::string& text, InterfaceOfAddress& found)
{
    in_addr wanted{};
    if (inet_pton(AF_INET, text.c_str(), &wanted) != 1)
        return false;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool matched = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !matched; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (address->sin_addr.s_addr == wanted.s_addr) {
            found.index = static_cast<int>(if_nametoindex(entry->ifa_name));
            found.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            matched = found.index != 0;
        }
    }
    freeifaddrs(interfaces);
    return matched;
}

bool InterfaceHasLocalIpv4(int ifindex)
{
    return AnyEntryOf(ifindex, [](const ifaddrs& entry) {
        return entry.ifa_addr != nullptr && entry.ifa_addr->sa_family == AF_INET;
    });
}

int LoopbackIndex()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return 0;
    int index = 0;
    for (const ifaddrs* entry = interfaces; entry != nullptr && index == 0; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0)
            index = static_cast<int>(if_nametoindex(entry->ifa_name));
    }
    freeifaddrs(interfaces);
    return index;
}

}  // namespace trawlet
