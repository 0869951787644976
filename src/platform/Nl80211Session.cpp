#include "platform/Nl80211Session.h"

#include <linux/nl80211.h>
#include <netlink/errno.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace trawlet {

namespace {

// libnl folds the kernel's errno into its own codes; this brings the common
// ones back so the failure text is the system's.
int NetlinkErrno(int nlError)
{
    switch (nlError < 0 ? -nlError : nlError) {
    case NLE_SUCCESS: return 0;
    case NLE_INTR: return EINTR;
    case NLE_BAD_SOCK: return EBADF;
    case NLE_AGAIN: return EAGAIN;
    case NLE_NOMEM: return ENOMEM;
    case NLE_EXIST: return EEXIST;
    case NLE_INVAL: return EINVAL;
    case NLE_RANGE: return ERANGE;
    case NLE_MSGSIZE: return EMSGSIZE;
    case NLE_OPNOTSUPP: return EOPNOTSUPP;
    case NLE_AF_NOSUPPORT: return EAFNOSUPPORT;
    case NLE_OBJ_NOTFOUND: return ENOENT;
    case NLE_NOATTR: return ENODATA;
    case NLE_MISSING_ATTR: return EINVAL;
    case NLE_AF_MISMATCH: return EAFNOSUPPORT;
    case NLE_SEQ_MISMATCH: return EPROTO;
    case NLE_MSG_OVERFLOW: return EOVERFLOW;
    case NLE_MSG_TRUNC: return EMSGSIZE;
    case NLE_NOADDR: return EADDRNOTAVAIL;
    case NLE_SRCRT_NOSUPPORT: return EOPNOTSUPP;
    case NLE_MSG_TOOSHORT: return EPROTO;
    case NLE_MSGTYPE_NOSUPPORT: return EOPNOTSUPP;
    case NLE_OBJ_MISMATCH: return EINVAL;
    case NLE_NOCACHE: return ENOENT;
    case NLE_BUSY: return EBUSY;
    case NLE_PROTO_MISMATCH: return EPROTONOSUPPORT;
    case NLE_NOACCESS: return EACCES;
    case NLE_PERM: return EPERM;
    case NLE_PKTLOC_FILE: return ENOENT;
    case NLE_PARSE_ERR: return EPROTO;
    case NLE_NODEV: return ENODEV;
    case NLE_IMMUTABLE: return EPERM;
    case NLE_DUMP_INTR: return EAGAIN;
    case NLE_ATTRSIZE: return EPROTO;
    default: return EIO;
    }
}

struct MessageFree {
    void operator()(nl_msg* message) const { nlmsg_free(message); }
};
struct CallbackFree {
    void operator()(nl_cb* callbacks) const { nl_cb_put(callbacks); }
};

// State of one request while its replies come in: done once the kernel has
// answered it, with its errno if it refused (EPERM is 1: no status can stand
// for "more to come" as well).
struct Pending {
    bool done = false;
    int error = 0;
    const std::function<void(nlattr**)>* onReply = nullptr;
};

int OnValid(nl_msg* message, void* argument)
{
    auto* pending = static_cast<Pending*>(argument);
    auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(message)));
    nlattr* attributes[NL80211_ATTR_MAX + 1] = {};
    if (nla_parse(attributes, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0), nullptr) < 0)
        return NL_SKIP;
    if (pending->onReply != nullptr && *pending->onReply)
        (*pending->onReply)(attributes);
    return NL_OK;
}

int OnDone(nl_msg*, void* argument)
{
    static_cast<Pending*>(argument)->done = true;
    return NL_STOP;
}

int OnError(sockaddr_nl*, nlmsgerr* error, void* argument)
{
    auto* pending = static_cast<Pending*>(argument);
    pending->done = true;
    pending->error = error->error < 0 ? -error->error : error->error;
    return NL_STOP;
}

}  // namespace

// libnl's send and receive hooks carry no context of their own: while a
// session that talks to a peer is in a call, the hooks find it here. libnl
// calls them synchronously on the caller's thread.
class PeerScope final {
public:
    explicit PeerScope(Nl80211Session& session) : previous(current) { current = &session; }
    ~PeerScope() { current = previous; }
    PeerScope(const PeerScope&) = delete;
    PeerScope& operator=(const PeerScope&) = delete;

    static int Send(nl_sock*, nl_msg* message)
    {
        return current != nullptr ? current->SendToPeer(message) : -NLE_BAD_SOCK;
    }

    static int Receive(nl_sock*, sockaddr_nl* from, unsigned char** buffer, ucred** credentials)
    {
        if (from != nullptr) {
            *from = {};
            from->nl_family = AF_NETLINK;
        }
        if (credentials != nullptr)
            *credentials = nullptr;
        return current != nullptr ? current->ReceiveFromPeer(buffer) : -NLE_BAD_SOCK;
    }

private:
    static thread_local Nl80211Session* current;
    Nl80211Session* previous;
};

thread_local Nl80211Session* PeerScope::current = nullptr;

Nl80211Session::~Nl80211Session()
{
    Disconnect();
}

int Nl80211Session::Connect()
{
    Disconnect();
    socket = nl_socket_alloc();
    if (socket == nullptr)
        return ENOMEM;
    // Acks are asked for per request: a dump ends with its own done message.
    nl_socket_disable_auto_ack(socket);
    if (peer) {
        // No kernel socket at all: libnl's own send and receive give way to the peer.
        nl_cb* callbacks = nl_socket_get_cb(socket);
        nl_cb_overwrite_send(callbacks, PeerScope::Send);
        nl_cb_overwrite_recv(callbacks, PeerScope::Receive);
        nl_cb_put(callbacks);
        return 0;
    }
    if (const int result = genl_connect(socket); result < 0) {
        Disconnect();
        return NetlinkErrno(result);
    }
    return 0;
}

void Nl80211Session::Disconnect()
{
    if (socket != nullptr)
        nl_socket_free(socket);
    socket = nullptr;
    family = -1;
    fromPeer.clear();
}

int Nl80211Session::SendToPeer(nl_msg* message)
{
    const nlmsghdr* header = nlmsg_hdr(message);
    const auto* first = reinterpret_cast<const std::uint8_t*>(header);
    for (auto& datagram : peer({first, header->nlmsg_len})) {
        if (!datagram.empty())
            fromPeer.push_back(std::move(datagram));
    }
    return static_cast<int>(header->nlmsg_len);
}

int Nl80211Session::ReceiveFromPeer(unsigned char** buffer)
{
    // Where a kernel socket would block, a peer with no more to say has hung up.
    if (fromPeer.empty())
        return -NLE_BAD_SOCK;
    const std::vector<std::uint8_t> datagram = std::move(fromPeer.front());
    fromPeer.pop_front();
    // libnl frees what it is given with free().
    auto* copy = static_cast<unsigned char*>(std::malloc(datagram.size()));
    if (copy == nullptr)
        return -NLE_NOMEM;
    std::memcpy(copy, datagram.data(), datagram.size());
    *buffer = copy;
    return static_cast<int>(datagram.size());
}

int Nl80211Session::ResolveFamily()
{
    if (socket == nullptr)
        return EBADF;
    if (family < 0) {
        PeerScope scope(*this);
        const int result = genl_ctrl_resolve(socket, "nl80211");
        if (result < 0)
            return NetlinkErrno(result);
        family = result;
    }
    return 0;
}

int Nl80211Session::Exchange(std::uint8_t command, int flags, std::uint32_t ifindex, const AttributeHandler& onReply)
{
    if (const int result = ResolveFamily(); result != 0)
        return result;

    std::unique_ptr<nl_msg, MessageFree> message(nlmsg_alloc());
    if (!message)
        return ENOMEM;
    if (genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, command, 0) == nullptr)
        return ENOMEM;
    if (ifindex != 0 && nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex) < 0)
        return ENOMEM;
    if (command == NL80211_CMD_TRIGGER_SCAN) {
        // One empty SSID asks for an active scan for every network, as a
        // station's own scans do; without it the kernel only listens.
        nlattr* ssids = nla_nest_start(message.get(), NL80211_ATTR_SCAN_SSIDS);
        if (ssids == nullptr || nla_put(message.get(), 1, 0, "") < 0)
            return ENOMEM;
        nla_nest_end(message.get(), ssids);
    }

    // The socket's own set, so that a peer's receive hook comes along.
    nl_cb* socketCallbacks = nl_socket_get_cb(socket);
    std::unique_ptr<nl_cb, CallbackFree> callbacks(nl_cb_clone(socketCallbacks));
    nl_cb_put(socketCallbacks);
    if (!callbacks)
        return ENOMEM;
    Pending pending;
    pending.onReply = &onReply;
    nl_cb_set(callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM, OnValid, &pending);
    nl_cb_set(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, OnDone, &pending);
    nl_cb_set(callbacks.get(), NL_CB_ACK, NL_CB_CUSTOM, OnDone, &pending);
    nl_cb_err(callbacks.get(), NL_CB_CUSTOM, OnError, &pending);

    PeerScope scope(*this);
    if (const int result = nl_send_auto(socket, message.get()); result < 0)
        return NetlinkErrno(result);
    while (!pending.done) {
        const int result = nl_recvmsgs(socket, callbacks.get());
        // libnl reads a dump that changed under way to its end and says so only
        // then, when the done message has already ended the exchange.
        if (result == -NLE_DUMP_INTR)
            return EAGAIN;
        // A refusal is the kernel's own errno; libnl's code for it knows fewer.
        if (pending.done)
            break;
        if (result < 0)
            return NetlinkErrno(result);
    }
    return pending.error;
}

int Nl80211Session::Dump(std::uint8_t command, std::uint32_t ifindex, const AttributeHandler& onReply,
                         const std::function<void()>& restart)
{
    // A dump that changed under way is told so by the kernel; a fresh one is consistent.
    int result = EAGAIN;
    for (int attempt = 0; attempt < 3 && result == EAGAIN; ++attempt) {
        restart();
        result = Exchange(command, NLM_F_DUMP, ifindex, onReply);
    }
    return result;
}

int Nl80211Session::Interfaces(std::vector<WirelessInterface>& interfaces)
{
    interfaces.clear();
    if (socket == nullptr)
        return EBADF;
    if (ResolveFamily() == ENOENT)
        return 0;
    return Dump(
        NL80211_CMD_GET_INTERFACE, 0,
        [&](nlattr** attributes) {
            // A wireless device without a network interface (P2P device) is no binding.
            if (attributes[NL80211_ATTR_IFINDEX] == nullptr || attributes[NL80211_ATTR_IFNAME] == nullptr)
                return;
            WirelessInterface found;
            found.ifindex = nla_get_u32(attributes[NL80211_ATTR_IFINDEX]);
            const nlattr* name = attributes[NL80211_ATTR_IFNAME];
            const auto* text = static_cast<const char*>(nla_data(name));
            found.name.assign(text, strnlen(text, static_cast<std::size_t>(nla_len(name))));
            if (attributes[NL80211_ATTR_WIPHY] != nullptr)
                found.wiphy = nla_get_u32(attributes[NL80211_ATTR_WIPHY]);
            if (attributes[NL80211_ATTR_IFTYPE] != nullptr)
                found.type = nla_get_u32(attributes[NL80211_ATTR_IFTYPE]);
            interfaces.push_back(std::move(found));
        },
        [&] { interfaces.clear(); });
}

int Nl80211Session::TriggerScan(std::uint32_t ifindex)
{
    return Exchange(NL80211_CMD_TRIGGER_SCAN, NLM_F_ACK, ifindex, {});
}

int Nl80211Session::ScanResults(std::uint32_t ifindex, std::vector<Nl80211Bss>& results)
{
    return Dump(
        NL80211_CMD_GET_SCAN, ifindex,
        [&](nlattr** attributes) {
            const nlattr* bss = attributes[NL80211_ATTR_BSS];
            if (bss == nullptr)
                return;
            auto parsed = ParseNl80211Bss(static_cast<const std::uint8_t*>(nla_data(bss)),
                                          static_cast<std::size_t>(nla_len(bss)));
            if (parsed)
                results.push_back(std::move(*parsed));
        },
        [&] { results.clear(); });
}

}  // namespace trawlet
