/*
 * Provides helpers for both ends of the capture stream: enlarging the pipe that carries it, and
 * walking the TPACKET_V3 datagrams of one Block record. WalkRingBlock reads every header through
 * ReadAt, which copies into a local value, so a short or unaligned block is never read in place.
 * The walk stops at the first datagram whose offsets or lengths fall outside the span.
 */
#include "capture/CaptureStream.h"

#include <fcntl.h>
#include <linux/if_packet.h>

#include <cstdio>
#include <cstring>

namespace trawlet {

namespace {

template <typename T>
bool ReadAt(std::span<const std::uint8_t> bytes, std::size_t at, T& value)
{
    // Ordered so that at + sizeof(T) is never computed: an offset past the end is rejected first,
    // then only the room left is compared.
    if (at > bytes.size() || bytes.size() - at < sizeof(T))
        return false;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return true;
}

}  // namespace

void EnlargeStreamPipe(int fd)
{
    int size = 1 << 20;
    if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
        if (std::fscanf(limit, "%d", &size) != 1)
            size = 1 << 20;
        std::fclose(limit);
    }
    // Past this user's share of pipe memory the kernel refuses: then less.
    for (; size >= (64 << 10); size /= 2) {
        // From 1 MiB this tries 1 MiB, 512, 256, 128 and 64 KiB; if every size is refused, the
        // pipe keeps the size it had.
        if (::fcntl(fd, F_SETPIPE_SZ, size) >= 0)
            return;
    }
}

std::size_t WalkRingBlock(std::span<const std::uint8_t> block, const std::function<void(const RingDatagram&)>& visit)
{
    tpacket_block_desc description{};
    if (!ReadAt(block, 0, description))
        return 0;
    const tpacket_hdr_v1& head = description.hdr.bh1;
    // The link-level address sits after each header, where the kernel puts it.
    constexpr std::size_t kAddressAt = TPACKET_ALIGN(sizeof(tpacket3_hdr));
    std::size_t at = head.offset_to_first_pkt;
    std::size_t visited = 0;
    for (std::uint32_t i = 0; i < head.num_pkts; ++i) {
        tpacket3_hdr packet{};
        sockaddr_ll link{};
        if (!ReadAt(block, at, packet) || !ReadAt(block, at + kAddressAt, link))
            break;
        const std::size_t start = at + packet.tp_net;
        // tp_net must lie beyond both the header and the link address just copied, and the snapped
        // bytes must fit in the block.
        if (packet.tp_net < kAddressAt + sizeof link || start > block.size() ||
            block.size() - start < packet.tp_snaplen)
            break;
        RingDatagram datagram;
        datagram.bytes = block.subspan(start, packet.tp_snaplen);
        datagram.length = packet.tp_len;
        // For example, tp_sec 2 and tp_nsec 5 give 2,000,000,005 ns.
        datagram.timestampNs = std::int64_t{packet.tp_sec} * 1'000'000'000 + packet.tp_nsec;
        datagram.ifindex = link.sll_ifindex;
        visit(datagram);
        ++visited;
        // With a zero next offset, `at` would not move and the same datagram would be visited
        // again, so the walk ends here.
        if (packet.tp_next_offset == 0)
            break;
        at += packet.tp_next_offset;
    }
    return visited;
}

}  // namespace trawlet
