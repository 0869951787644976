/*
 * Gives one Linux socket descriptor the socket calls this program uses: connect, bind and listen,
 * sends and receives, options, ioctls and address lookups. Failures set the thread's error code
 * through SetLastSocketErrorFromErrno, and most also keep their text in errorText. A blocking
 * receive is a non-blocking recvmsg plus a poll on the socket and an eventfd, so Close can cancel
 * it. Close clears the handle under receiveLock, raises closing, signals the eventfd and waits
 * until every receiver that entered through EnterReceive has left. Only then does it close the
 * descriptor.
 */
#include "capture/NetSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/WakeEvent.h"
#include "platform/SocketControlCodes.h"
#include "platform/SocketErrorText.h"

namespace trawlet {

namespace {

// Unparseable text cannot name an address of ours or of anyone else.
bool ParseAddress(const std::string& text, std::uint16_t port, sockaddr_in& result)
{
    // Family and port are filled even when parsing fails; the failure sets errno to EADDRNOTAVAIL
    // for RecordError or NoteFailure to report.
    result = sockaddr_in{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    if (inet_pton(AF_INET, text.c_str(), &result.sin_addr) != 1) {
        errno = EADDRNOTAVAIL;
        return false;
    }
    return true;
}

std::string DottedText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    // INET_ADDRSTRLEN is 16 bytes, room for the longest dotted address and its terminator.
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool IsStreamSocket(int fd)
{
    int type = 0;
    socklen_t length = sizeof type;
    // A failed getsockopt counts as not a stream socket, so Close skips the shutdown.
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// Failures that only set the thread's code keep errno intact for the caller.
void NoteFailure()
{
    const int saved = errno;
    SetLastSocketErrorFromErrno();
    errno = saved;
}

}  // namespace

NetSocket::NetSocket(int handle)
{
    AdoptHandle(handle);
}

void NetSocket::AdoptHandle(int fd)
{
    // A second adopt, or a negative descriptor, is ignored, so the first handle and its eventfd
    // are kept.
    if (handle != kNoSocket || fd < 0)
        return;
    handle = fd;
    // errno is saved around eventfd so that failing to create one does not disturb the caller's
    // errno.
    const int saved = errno;
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    errno = saved;
}

NetSocket::~NetSocket()
{
    // Close returns early only when shutdown fails, and then handle and wakeFd are still set; the
    // checks below release both.
    Close();
    // A stream socket whose shutdown failed is still ours: the object goes,
    // so must the descriptor.
    if (handle != kNoSocket) {
        ::close(handle);
    }
    if (wakeFd != kNoSocket) {
        ::close(wakeFd);
    }
}

void NetSocket::OnConnect()
{
    open = true;
}

void NetSocket::OnDisconnect()
{
    open = false;
    // address and port describe only a live connection or listen, so they are cleared with it.
    address.clear();
    port = 0;
}

void NetSocket::RecordError()
{
    SetLastSocketErrorFromErrno();
    // The text is taken now, before later calls can change the thread's error code.
    errorText = SocketErrorText();
}

bool NetSocket::Connect(const std::string& peerAddress, std::uint16_t peerPort)
{
    sockaddr_in peer{};
    if (!ParseAddress(peerAddress, peerPort, peer) ||
        ::connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // A bad address and a refused connect both arrive here; for the first, ParseAddress has
        // already set errno.
        RecordError();
        return false;
    }
    OnConnect();
    address = peerAddress;
    port = peerPort;
    return true;
}

bool NetSocket::Listen(const std::optional<std::string>& localAddress, std::uint16_t localPort)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    // Without an address the socket binds to every local IPv4 address; ParseAddress replaces the
    // whole of `local` but keeps the same port.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (localAddress) {
        address = *localAddress;
        if (!ParseAddress(*localAddress, localPort, local)) {
            RecordError();
            return false;
        }
    }
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        RecordError();
        return false;
    }
    // Datagram and raw sockets cannot listen: recorded, not a failure.
    if (::listen(handle, backlog) != 0) {
        RecordError();
    }
    // A bound socket counts as open even when listen was refused.
    OnConnect();
    port = localPort;
    return true;
}

bool NetSocket::Close()
{
    std::unique_lock guard(receiveLock);
    if (handle == kNoSocket) {
        guard.unlock();
        OnDisconnect();
        return true;
    }
    // Only a connection has a sending direction to shut down; for datagram
    // and packet sockets there is nothing to do (Linux would refuse it).
    if (IsStreamSocket(handle) && ::shutdown(handle, SHUT_WR) != 0) {
        // The handle stays set after a failed shutdown, and the destructor closes it.
        guard.unlock();
        RecordError();
        return false;
    }
    const int fd = handle;
    // Clearing the handle under the lock stops new receivers from entering; closing and the wake
    // end those already waiting in poll.
    handle = kNoSocket;
    closing.store(true);
    if (wakeFd != kNoSocket)
        SignalWake(wakeFd);
    // Waiting here keeps the descriptor number from being closed and reused while a receiver is
    // still in recvmsg or poll with it.
    receiversLeft.wait(guard, [this] { return receivers == 0; });
    guard.unlock();

    // Linux releases the number even when close reports an error, so the
    // descriptor is forgotten either way.
    const int result = ::close(fd);
    // errno is saved before closing wakeFd can overwrite it.
    const int closeErrno = errno;
    if (wakeFd != kNoSocket) {
        ::close(wakeFd);
        wakeFd = kNoSocket;
    }
    OnDisconnect();
    if (result != 0 && closeErrno != EINTR) {
        errno = closeErrno;
        RecordError();
        return false;
    }
    return true;
}

int NetSocket::EnterReceive()
{
    std::lock_guard guard(receiveLock);
    if (handle == kNoSocket) {
        return kNoSocket;
    }
    // Every successful enter must be matched by LeaveReceive, or Close waits forever.
    ++receivers;
    return handle;
}

void NetSocket::LeaveReceive()
{
    bool last = false;
    {
        std::lock_guard guard(receiveLock);
        // The decrement and the check happen under the lock, so Close cannot miss the last
        // receiver's notify.
        last = --receivers == 0 && closing.load();
    }
    if (last) {
        receiversLeft.notify_all();
    }
}

int NetSocket::WaitReadable(int fd)
{
    // fds[1] is listed even without an eventfd, but a count of 1 keeps poll from looking at it.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd != kNoSocket ? 2 : 1;
    // Without an eventfd (the process ran out of descriptors) Close is noticed
    // by looking at the flag now and then.
    const int timeout = wakeFd != kNoSocket ? -1 : 50;
    for (;;) {
        const int ready = ::poll(fds, count, timeout);
        // closing is checked after every return from poll, including the 50 ms timeouts, so Close
        // ends the wait within one interval.
        if (closing.load() || (count == 2 && fds[1].revents != 0)) {
            return -1;
        }
        if (ready > 0) {
            // The socket's revents are returned; an error or hangup also counts as ready, and
            // ReceiveMessage tries recvmsg again.
            return fds[0].revents;
        }
        // EINTR, and a 0 return (possible only with the timeout), go round again.
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
    }
}

std::int32_t NetSocket::ReceiveMessage(void* buffer, std::int32_t size, sockaddr_in* sender)
{
    const int fd = EnterReceive();
    if (fd == kNoSocket) {
        errno = EBADF;
        NoteFailure();
        return -1;
    }
    std::int32_t result = -1;
    for (;;) {
        // A negative size becomes an empty buffer; the message is rebuilt on each pass because
        // recvmsg changes msg_namelen and msg_flags.
        iovec part{buffer, static_cast<size_t>(size > 0 ? size : 0)};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_name = sender;
        message.msg_namelen = sender != nullptr ? sizeof *sender : 0;
        // MSG_DONTWAIT keeps recvmsg from blocking in the kernel, where Close could not reach it;
        // in blocking mode the wait happens in WaitReadable instead.
        const ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (received >= 0) {
            result = static_cast<std::int32_t>(received);
            // The Windows library fails a datagram that does not fit; callers
            // rely on -1 to know the buffer holds only its beginning.
            if ((message.msg_flags & MSG_TRUNC) != 0) {
                errno = EMSGSIZE;
                result = -1;
            }
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        // In non-blocking mode EAGAIN goes back to the caller unchanged.
        if (errno != EAGAIN || nonBlocking) {
            break;
        }
        if (WaitReadable(fd) < 0) {
            errno = EINTR;  // the blocking call was cancelled by Close
            break;
        }
    }
    // errno is saved around LeaveReceive, whose lock and notify may change it.
    const int saved = errno;
    LeaveReceive();
    errno = saved;
    if (result < 0) {
        NoteFailure();
    }
    return result;
}

std::int32_t NetSocket::Send(const void* bytes, std::int32_t count)
{
    // MSG_NOSIGNAL: a peer that went away must not end the process.
    const ssize_t sent = ::send(handle, bytes, count > 0 ? count : 0, MSG_NOSIGNAL);
    if (sent < 0) {
        NoteFailure();
    }
    return static_cast<std::int32_t>(sent);
}

std::int32_t NetSocket::Receive(void* buffer, std::int32_t size)
{
    if (size > 0) {
        // The buffer is zeroed first, so bytes past a short datagram read as zero.
        std::memset(buffer, 0, static_cast<size_t>(size));
    }
    return ReceiveMessage(buffer, size, nullptr);
}

std::string NetSocket::GetHostAddresses(const std::string& hostName) const
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0) {
        return {};
    }
    std::string list;
    // Each IPv4 address is followed by a space, so a non-empty list ends with one; an empty string
    // means the lookup failed or found none.
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            list += DottedText(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
            list += ' ';
        }
    }
    freeaddrinfo(found);
    return list;
}

std::string NetSocket::GetHostNameOf(const std::string&) const
{
    return {};
}

std::string NetSocket::GetHostName() const
{
    // One byte is held back, so the name stays terminated even if gethostname truncates it.
    char name[255] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string NetSocket::GetLocalAddress() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // A socket of another family, such as a packet socket, yields an empty address.
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) {
        return {};
    }
    return DottedText(local.sin_addr);
}

std::uint16_t NetSocket::GetLocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(local.sin_port);
}

std::string NetSocket::GetPeerAddress() const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // An unconnected socket fails getpeername and yields an empty address.
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) {
        return {};
    }
    return DottedText(peer.sin_addr);
}

std::uint16_t NetSocket::GetPeerPort() const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(peer.sin_port);
}

int NetSocket::GetHandle() const
{
    return handle;
}

bool NetSocket::IoControl(std::uint32_t code, std::uint32_t value)
{
    // SIO_RCVALL is carried out as promiscuous membership rather than passed to ioctl.
    if (code == SIO_RCVALL) {
        return SetReceiveAll(value != 0);
    }
    // The value is passed by address and whatever comes back is dropped.
    std::uint32_t argument = value;
    if (::ioctl(handle, code, &argument) != 0) {
        RecordError();
        return false;
    }
    // FIONBIO is mirrored in nonBlocking because ReceiveMessage always uses MSG_DONTWAIT and uses
    // this flag to decide whether to wait.
    if (code == FIONBIO) {
        nonBlocking = value != 0;
    }
    return true;
}

bool NetSocket::SetReceiveAll(bool on)
{
    sockaddr_ll bound{};
    socklen_t length = sizeof bound;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        RecordError();
        return false;
    }
    // An ifindex of 0 names no single interface, so there is no device to make promiscuous.
    if (bound.sll_family != AF_PACKET || bound.sll_ifindex == 0) {
        errno = EINVAL;  // only a packet socket bound to one interface can
        RecordError();
        return false;
    }
    packet_mreq membership{};
    membership.mr_ifindex = bound.sll_ifindex;
    membership.mr_type = PACKET_MR_PROMISC;
    // Both directions use the same request, so turning it off drops the membership that turning it
    // on added for this interface.
    const int option = on ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP;
    if (setsockopt(handle, SOL_PACKET, option, &membership, sizeof membership) != 0) {
        RecordError();
        return false;
    }
    return true;
}

bool NetSocket::SetOption(int level, int option, std::int32_t value)
{
    if (setsockopt(handle, level, option, &value, sizeof value) != 0) {
        RecordError();
        return false;
    }
    return true;
}

bool NetSocket::GetOption(int level, int option, std::int32_t& value)
{
    std::int32_t read = 0;
    socklen_t length = sizeof read;
    if (getsockopt(handle, level, option, &read, &length) != 0) {
        RecordError();
        return false;
    }
    // value is written only on success, so a failure leaves the caller's value as it was.
    value = read;
    return true;
}

int NetSocket::Accept()
{
    // The peer's address is not asked for; SOCK_CLOEXEC keeps the accepted descriptor out of
    // exec'd children.
    const int accepted = ::accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
        RecordError();
        return kNoSocket;
    }
    return accepted;
}

std::int32_t NetSocket::SendTo(const std::string& peerAddress, const void* bytes, std::int32_t count,
                               std::uint16_t peerPort)
{
    sockaddr_in peer{};
    if (!ParseAddress(peerAddress, peerPort, peer)) {
        // A bad address only sets the thread's code, not errorText; errno stays EADDRNOTAVAIL.
        NoteFailure();
        return -1;
    }
    const ssize_t sent = ::sendto(handle, bytes, count > 0 ? count : 0, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (sent < 0) {
        NoteFailure();
    }
    return static_cast<std::int32_t>(sent);
}

std::int32_t NetSocket::ReceiveFrom(void* buffer, std::int32_t size, std::string& senderAddress,
                                    std::uint16_t& senderPort)
{
    sockaddr_in sender{};
    const std::int32_t result = ReceiveMessage(buffer, size, &sender);
    // The sender fields are filled only on success, so a truncated datagram returns -1 and leaves
    // them unchanged.
    if (result >= 0) {
        senderAddress = DottedText(sender.sin_addr);
        senderPort = ntohs(sender.sin_port);
    }
    return result;
}

std::string NetSocket::GetLocalAddresses()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return {};
    }
    std::string list;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // Interfaces that are down are skipped; an interface with several IPv4 addresses adds each
        // one, separated by spaces.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        list += DottedText(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
        list += ' ';
    }
    freeifaddrs(interfaces);
    return list;
}

}  // namespace trawlet
