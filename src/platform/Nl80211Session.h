#pragma once

#include "platform/Nl80211Bss.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct nl_sock;
struct nl_msg;
struct nlattr;

namespace trawlet {

// A network interface that cfg80211 drives.
struct WirelessInterface {
    std::uint32_t ifindex = 0;
    std::string name;
    std::uint32_t wiphy = 0;
    std::uint32_t type = 0;  // nl80211 interface type
};

// What stands in for the kernel at the socket's other end, so that tests can
// replay recorded exchanges: it is handed each request as sent (one netlink
// message) and returns the datagrams the kernel would answer with, in order.
using Nl80211Peer = std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t> request)>;

// The generic netlink socket to nl80211 and the few exchanges the driver
// emulation makes on it. Results are errno values, the kernel's own where it
// sent one. Not thread-safe: one channel, one user at a time.
class Nl80211Session final {
public:
    Nl80211Session() = default;
    explicit Nl80211Session(Nl80211Peer peer) : peer(std::move(peer)) {}
    ~Nl80211Session();
    Nl80211Session(const Nl80211Session&) = delete;
    Nl80211Session& operator=(const Nl80211Session&) = delete;

    int Connect();
    void Disconnect();

    // Without nl80211 in the kernel (no cfg80211 loaded) there are simply no
    // wireless interfaces; the family is looked up again on every call, since a
    // plugged-in adapter loads it later.
    int Interfaces(std::vector<WirelessInterface>& interfaces);
    int TriggerScan(std::uint32_t ifindex);
    int ScanResults(std::uint32_t ifindex, std::vector<Nl80211Bss>& results);

private:
    using AttributeHandler = std::function<void(nlattr** attributes)>;

    int ResolveFamily();
    int Exchange(std::uint8_t command, int flags, std::uint32_t ifindex, const AttributeHandler& onReply);
    int Dump(std::uint8_t command, std::uint32_t ifindex, const AttributeHandler& onReply,
             const std::function<void()>& restart);

    friend class PeerScope;
    int SendToPeer(nl_msg* message);
    int ReceiveFromPeer(unsigned char** buffer);

    nl_sock* socket = nullptr;
    int family = -1;
    Nl80211Peer peer;
    std::deque<std::vector<std::uint8_t>> fromPeer;  // datagrams not yet read
};

}  // namespace trawlet
