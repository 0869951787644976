#include "capture/CaptureSocket.h"

#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace trawlet {

namespace {

// Whole datagrams into the ring; a block is the real limit.
constexpr std::uint32_t kSnapLength = 262144;

bool AttachFilter(int fd)
{
    // Classic BPF on the kernel's own packet fields, before anything is
    // copied: IPv4 only, and of a loopback device only what arrives (its
    // outgoing copy is the same packet). Locked below, so nobody can widen
    // it later.
    constexpr auto kAncillary = [](int field) { return static_cast<std::uint32_t>(SKF_AD_OFF + field); };
    sock_filter program[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kAncillary(SKF_AD_PROTOCOL)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 5),
        /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kAncillary(SKF_AD_PKTTYPE)),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 2),
        /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kAncillary(SKF_AD_HATYPE)),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPHRD_LOOPBACK, 1, 0),
        /* 6 */ BPF_STMT(BPF_RET | BPF_K, kSnapLength),
        /* 7 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0)
        return false;
    const int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) == 0;
}

}  // namespace

int OpenCaptureSocket(int& error)
{
    error = 0;
    // Protocol 0 receives nothing until bind names ETH_P_ALL, so no packet
    // slips in before the filter is on.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (!AttachFilter(fd)) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<int> InterfacesWithIpv4()
{
    std::vector<int> indexes;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return indexes;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // An alias label such as "eth0:1" resolves to the interface that holds it.
        const int index = static_cast<int>(if_nametoindex(entry->ifa_name));
        if (index > 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            indexes.push_back(index);
    }
    freeifaddrs(interfaces);
    return indexes;
}

}  // namespace trawlet
