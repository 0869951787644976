#pragma once

#include <vector>

namespace trawlet {

// Creates the one packet socket capture reads: AF_PACKET/SOCK_DGRAM (every
// buffer starts at the network header), with a locked kernel filter that
// keeps IPv4 of every interface and drops the outgoing copy of a loopback
// packet (loopback shows each packet leaving and arriving). It receives
// nothing until it is bound. Needs CAP_NET_RAW. A descriptor, or -1 with
// the errno in `error`.
int OpenCaptureSocket(int& error);

// The interfaces that hold an IPv4 address of this machine, by index, each once.
std::vector<int> InterfacesWithIpv4();

}  // namespace trawlet
