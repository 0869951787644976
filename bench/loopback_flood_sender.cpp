// loopback_flood_sender: the capture-rate flood on its own, for
// capture_rate_window.py to aim at the real program. Sends in the network
// namespace it is started in (the script makes one); refuses destinations
// outside 127.0.0.0/8.
//
//   loopback_flood_sender [count] [payload bytes] [datagrams per second] [127.x.y.z] [one|new]
//
// Prints "sent N in S s" when done.

#include <cstdio>

#include "LoopbackFlood.h"

using namespace trawlet::bench;

int main(int argc, char** argv)
{
    FloodOptions options;
    if (!ParseFloodOptions(argc, argv, 1, options))
        return 2;
    // Held open so that no datagram draws an ICMP reply.
    const int sink = BindFloodSink(options);
    if (sink < 0)
        return 1;
    const FloodResult flood = SendFlood(options);
    std::printf("sent %ld in %.3f s\n", flood.sent, flood.seconds);
    return 0;
}
