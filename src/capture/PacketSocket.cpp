#include "capture/PacketSocket.h"

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/SocketErrorText.h"

namespace trawlet {

namespace {

// The ring is sized by time, not only by bytes. Below some 20,000 packets a
// second each block is handed over by its timeout rather than full, so the
// ring holds block count x timeout of traffic: 128 blocks of 33 ms ride out
// a reader frozen for seconds (a stalled desktop, a swapped-out page),
// where 4 blocks of 1 MiB held 16 ms. Faster floods fill the blocks first,
// and 16 MiB still holds some 130,000 small packets. A block holds any
// datagram whole (the kernel cuts a frame at the block size).
constexpr std::uint32_t kBlockSize = 128u << 10;
constexpr std::uint32_t kBlockCount = 128;
constexpr std::uint32_t kFrameSize = 2048;  // only a layout unit for version 3
// A block is handed over when full or after this many milliseconds: about
// a display frame (the list shows new rows at most 30 times a second), so a
// trickle of packets wakes the receive thread no oftener than it is shown.
constexpr std::uint32_t kBlockTimeoutMs = 33;

}  // namespace

PacketSocket::PacketSocket(PacketSocketSource source) : NetSocket(kNoSocket), source(std::move(source)) {}

PacketSocket::~PacketSocket()
{
    Close();
}

bool PacketSocket::Listen(const std::optional<std::string>& localAddress, std::uint16_t localPort)
{
    InterfaceOfAddress interface;
    if (localAddress) {
        address = *localAddress;
        if (!FindInterfaceOfAddress(*localAddress, interface)) {
            errno = EADDRNOTAVAIL;
            RecordError();
            return false;
        }
    }
    if (GetHandle() == kNoSocket) {
        int error = 0;
        const int fd = source ? source(interface.index, error) : -1;
        if (fd < 0) {
            errno = error != 0 ? error : EBADF;
            RecordError();
            return false;
        }
        AdoptHandle(fd);
    }
    if (interface.loopback) {
        // Loopback shows every packet leaving and arriving; the filter drops
        // the outgoing copy, this spares the kernel from making it at all.
        const int on = 1;
        setsockopt(GetHandle(), SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on);
    }
    MapRing();

    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ALL);  // ETH_P_IP would miss our own sends
    local.sll_ifindex = interface.index;
    interfaceIndex = interface.index;
    if (::bind(GetHandle(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        RecordError();
        return false;
    }
    // A packet socket cannot listen: recorded, not a failure.
    if (::listen(GetHandle(), backlog) != 0) {
        RecordError();
    }
    OnConnect();
    port = localPort;
    return true;
}

void PacketSocket::MapRing()
{
    // Any failure here leaves the socket as it was: Receive then reads the
    // socket queue one call per datagram, slower but complete.
    const int version = TPACKET_V3;
    if (setsockopt(GetHandle(), SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) {
        return;
    }
    tpacket_req3 request{};
    request.tp_block_size = kBlockSize;
    request.tp_block_nr = kBlockCount;
    request.tp_frame_size = kFrameSize;
    request.tp_frame_nr = kBlockSize / kFrameSize * kBlockCount;
    request.tp_retire_blk_tov = kBlockTimeoutMs;
    if (setsockopt(GetHandle(), SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0) {
        return;
    }
    const std::size_t size = static_cast<std::size_t>(kBlockSize) * kBlockCount;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, GetHandle(), 0);
    if (mapped == MAP_FAILED) {
        tpacket_req3 none{};
        setsockopt(GetHandle(), SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
        return;
    }
    ring = static_cast<std::uint8_t*>(mapped);
    ringSize = size;
    blockSize = kBlockSize;
    blockCount = kBlockCount;
    currentBlock = 0;
    packetsLeft = 0;
    nextPacket = nullptr;
}

void PacketSocket::UnmapRing()
{
    if (ring != nullptr) {
        munmap(ring, ringSize);
        ring = nullptr;
    }
}

bool PacketSocket::Close()
{
    const bool closed = NetSocket::Close();
    // Close has waited for the receiver to leave: nobody reads the ring now.
    if (GetHandle() == kNoSocket) {
        UnmapRing();
    }
    return closed;
}

void PacketSocket::ReleaseBlock()
{
    auto* block = reinterpret_cast<tpacket_block_desc*>(ring + static_cast<std::size_t>(currentBlock) * blockSize);
    __atomic_store_n(&block->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    currentBlock = (currentBlock + 1) % blockCount;
    packetsLeft = 0;
    nextPacket = nullptr;
}

std::int32_t PacketSocket::Receive(void* buffer, std::int32_t size)
{
    const std::size_t room = size > 0 ? static_cast<std::size_t>(size) : 0;
    // Every byte past the datagram reads as zero. A 64 KiB buffer cleared
    // whole for each small packet would cost more than the packet, so only
    // what the last receive into this same buffer wrote is cleared.
    if (buffer != lastBuffer || room != lastRoom) {
        std::memset(buffer, 0, room);
        lastBuffer = buffer;
        lastRoom = room;
    } else {
        std::memset(buffer, 0, std::min(lastWritten, room));
    }
    lastWritten = 0;
    lastCaptured = 0;
    lastTimestampNs = 0;
    const int fd = EnterReceive();
    if (fd == kNoSocket) {
        errno = EBADF;
        SetLastSocketErrorFromErrno();
        return -1;
    }
    // Looked at only between Enter and Leave: Close unmaps the ring once the
    // receiver has left.
    if (ring == nullptr) {
        LeaveReceive();
        const std::int32_t count = NetSocket::Receive(buffer, size);
        lastWritten = room;  // written by the plain read, which clears it whole
        lastCaptured = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), room) : 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        lastTimestampNs = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
        return count;
    }
    std::int32_t result = -1;
    int failure = 0;
    for (;;) {
        if (packetsLeft == 0) {
            auto* block =
                reinterpret_cast<tpacket_block_desc*>(ring + static_cast<std::size_t>(currentBlock) * blockSize);
            const std::uint32_t status = __atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE);
            if ((status & TP_STATUS_USER) == 0) {
                const int events = WaitReadable(fd);
                if (events < 0) {
                    failure = EINTR;  // cancelled by Close
                    break;
                }
                if ((events & POLLERR) != 0) {
                    int pending = 0;
                    socklen_t length = sizeof pending;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
                    if (pending != 0) {
                        failure = pending;
                        break;
                    }
                }
                continue;
            }
            packetsLeft = block->hdr.bh1.num_pkts;
            nextPacket = reinterpret_cast<const std::uint8_t*>(block) + block->hdr.bh1.offset_to_first_pkt;
            if (packetsLeft == 0) {
                ReleaseBlock();
                continue;
            }
        }
        const auto* header = reinterpret_cast<const tpacket3_hdr*>(nextPacket);
        lastWritten = std::min<std::size_t>(header->tp_snaplen, room);
        std::memcpy(buffer, nextPacket + header->tp_net, lastWritten);
        lastCaptured = lastWritten;
        // Offloads hand over TCP super-packets beyond any IPv4 datagram's
        // 65,535 bytes: the first bytes and the real length, for the reader
        // to decode from the headers.
        result = static_cast<std::int32_t>(std::min<std::uint32_t>(header->tp_len, INT32_MAX));
        lastTimestampNs = std::int64_t{header->tp_sec} * 1'000'000'000 + header->tp_nsec;
        --packetsLeft;
        nextPacket += header->tp_next_offset;
        if (packetsLeft == 0) {
            ReleaseBlock();  // copied out: give the space back at once
        }
        break;
    }
    LeaveReceive();
    if (failure != 0) {
        errno = failure;
        SetLastSocketErrorFromErrno();
        result = -1;
    }
    return result;
}

bool PacketSocket::ReadStatistics(std::uint32_t& packets, std::uint32_t& drops)
{
    tpacket_stats_v3 counts{};
    socklen_t length = sizeof counts;
    // Read by the window thread while the receive thread uses the socket:
    // a failure leaves the socket's error state, which that thread writes,
    // alone (errno tells it).
    if (getsockopt(GetHandle(), SOL_PACKET, PACKET_STATISTICS, &counts, &length) != 0)
        return false;
    packets = counts.tp_packets;
    drops = counts.tp_drops;
    return true;
}

}  // namespace trawlet
