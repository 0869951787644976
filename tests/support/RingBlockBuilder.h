#pragma once

#include <linux/if_packet.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace trawlet::testing {

// A receive ring's block laid out as the kernel lays it out (TPACKET_V3):
// the block's description, then each packet's header, its link-level
// address and its bytes from the network header on. Tests take it apart
// field by field to make it lie.
class RingBlockBuilder {
public:
    static constexpr std::size_t kFirstPacket = 48;  // after the description, aligned
    static constexpr std::size_t kNetworkAt = TPACKET_ALIGN(TPACKET_ALIGN(sizeof(tpacket3_hdr)) + sizeof(sockaddr_ll));

    RingBlockBuilder() : bytes(kFirstPacket, 0) {}

    RingBlockBuilder& Add(const std::vector<std::uint8_t>& datagram, int ifindex, std::uint32_t seconds,
                          std::uint32_t nanoseconds, std::uint32_t wireLength = 0)
    {
        const std::size_t at = bytes.size();
        if (last != 0 || packets > 0)
            Header(last).tp_next_offset = static_cast<std::uint32_t>(at - last);
        bytes.resize(at + TPACKET_ALIGN(kNetworkAt + datagram.size()), 0);
        tpacket3_hdr& header = Header(at);
        header.tp_next_offset = 0;
        header.tp_sec = seconds;
        header.tp_nsec = nanoseconds;
        header.tp_snaplen = static_cast<std::uint32_t>(datagram.size());
        header.tp_len = wireLength != 0 ? wireLength : static_cast<std::uint32_t>(datagram.size());
        header.tp_mac = static_cast<std::uint16_t>(kNetworkAt);
        header.tp_net = static_cast<std::uint16_t>(kNetworkAt);
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_ifindex = ifindex;
        std::memcpy(bytes.data() + at + TPACKET_ALIGN(sizeof(tpacket3_hdr)), &link, sizeof link);
        std::memcpy(bytes.data() + at + kNetworkAt, datagram.data(), datagram.size());
        last = at;
        ++packets;
        return *this;
    }

    // The block as the ring's reader gets it.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> out = bytes;
        tpacket_block_desc description{};
        description.version = TPACKET_V3;
        description.hdr.bh1.block_status = TP_STATUS_USER;
        description.hdr.bh1.num_pkts = packets;
        description.hdr.bh1.offset_to_first_pkt = kFirstPacket;
        description.hdr.bh1.blk_len = static_cast<std::uint32_t>(out.size());
        std::memcpy(out.data(), &description, sizeof description);
        return out;
    }

    // Where packet `index`'s header begins in Bytes().
    std::size_t PacketAt(std::uint32_t index) const
    {
        std::size_t at = kFirstPacket;
        for (std::uint32_t i = 0; i < index; ++i) {
            tpacket3_hdr header{};
            std::memcpy(&header, bytes.data() + at, sizeof header);
            at += header.tp_next_offset;
        }
        return at;
    }

private:
    tpacket3_hdr& Header(std::size_t at) { return *reinterpret_cast<tpacket3_hdr*>(bytes.data() + at); }

    std::vector<std::uint8_t> bytes;
    std::size_t last = 0;
    std::uint32_t packets = 0;
};

}  // namespace trawlet::testing
