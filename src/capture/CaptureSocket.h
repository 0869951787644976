#pragma once

#include <functional>
#include <string>

namespace trawlet {

// Where a listener's packet socket comes from: opened in this process (which
// then needs CAP_NET_RAW) or by the capture helper. Given an interface index
// (0: every interface), gives a descriptor, or -1 with the errno in `error`.
using PacketSocketSource = std::function<int(int ifindex, int& error)>;

// Creates the packet socket that capture reads: AF_PACKET/SOCK_DGRAM, with a
// locked kernel filter that keeps IPv4 of that interface only (the outgoing
// copy of a loopback packet dropped), and a large receive buffer. It receives
// nothing until it is bound. Needs CAP_NET_RAW (and CAP_NET_ADMIN for the
// buffer beyond the system's limit).
int OpenCaptureSocket(int ifindex, int& error);

// The interface that holds the dotted IPv4 address, and whether it is loopback.
struct InterfaceOfAddress {
    int index = 0;
    bool loopback = false;
};
bool FindInterfaceOfAddress(const std::string& address, InterfaceOfAddress& found);

// Whether the interface holds an IPv4 address of this machine.
bool InterfaceHasLocalIpv4(int ifindex);

// The index of the first loopback interface, or 0.
int LoopbackIndex();

}  // namespace trawlet
