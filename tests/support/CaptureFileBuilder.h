/*
 * Builds pcap and pcapng byte streams for the reader tests. FileBytes appends integers in the byte
 * order chosen at construction. PcapBuilder writes the classic global header and then appends
 * records. PcapngBuilder wraps each body as type, total length, body and the total length again,
 * and records the offset where each block began. Section switches the byte order used for its own
 * block and all later blocks. The two free functions put a link-layer header in front of a
 * datagram.
 */
#pragma once

// Builds pcap and pcapng files byte by byte, in either byte order, for the
// reader's tests.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace trawlet::testing {

class FileBytes {
public:
    explicit FileBytes(bool big) : big(big) {}

    FileBytes& U8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    FileBytes& U16(std::uint16_t v)
    {
        // Example: 0x1234 is written as 12 34 when big and as 34 12 otherwise.
        for (int i = 0; i < 2; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * (big ? 1 - i : i))));
        return *this;
    }
    FileBytes& U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * (big ? 3 - i : i))));
        return *this;
    }
    FileBytes& U64(std::uint64_t v)
    {
        // Two 32-bit halves, the high half first in big-endian order.
        return big ? U32(static_cast<std::uint32_t>(v >> 32)).U32(static_cast<std::uint32_t>(v))
                   : U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32));
    }
    FileBytes& Raw(const std::vector<std::uint8_t>& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    FileBytes& Pad()
    {
        // Pads the whole buffer to a multiple of 4, so it aligns a body only because each body
        // buffer starts empty.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }

    bool big;
    std::vector<std::uint8_t> bytes;
};

// A classic pcap file: the header, then records added one by one.
class PcapBuilder {
public:
    PcapBuilder(bool big, bool nanoseconds, std::uint32_t linkType) : out(big)
    {
        // The magic number marks nanosecond or microsecond fractions; then come version 2.4, a
        // zero time zone and zero sigfigs, a snap length of 262144, and the link type.
        out.U32(nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4).U16(2).U16(4).U32(0).U32(0).U32(262144).U32(linkType);
    }
    PcapBuilder& Record(std::uint32_t seconds, std::uint32_t fraction, const std::vector<std::uint8_t>& frame,
                        std::uint32_t original = 0)
    {
        const auto captured = static_cast<std::uint32_t>(frame.size());
        // An `original` of 0 means the full frame was captured, so both lengths are equal.
        out.U32(seconds).U32(fraction).U32(captured).U32(original != 0 ? original : captured).Raw(frame);
        return *this;
    }
    std::vector<std::uint8_t> Bytes() const { return out.bytes; }

    FileBytes out;
};

// A pcapng file block by block; Blocks() says where each began.
class PcapngBuilder {
public:
    explicit PcapngBuilder(bool big) : big(big) {}

    PcapngBuilder& Section(bool sectionBig)
    {
        // Later blocks follow this section's order; `out` only ever receives Raw bytes, so its own
        // order never matters.
        big = sectionBig;
        FileBytes body(big);
        // Byte-order magic, version 1.0, and a section length of all ones meaning unspecified.
        body.U32(0x1A2B3C4D).U16(1).U16(0).U64(~std::uint64_t{0});
        return Block(0x0A0D0D0A, body);
    }
    // `resolution` 0 leaves if_tsresol out (microseconds).
    PcapngBuilder& Interface(std::uint16_t linkType, std::uint32_t snapLength = 0, std::uint8_t resolution = 0,
                             std::int64_t offsetSeconds = 0)
    {
        FileBytes body(big);
        body.U16(linkType).U16(0).U32(snapLength);
        // Option code 2 with length 2 for the name "lo", padded to 4 bytes.
        body.U16(2).U16(2).U8('l').U8('o').Pad();  // if_name, which the reader passes over
        if (resolution != 0)
            body.U16(9).U16(1).U8(resolution).Pad();
        if (offsetSeconds != 0)
            body.U16(14).U16(8).U64(static_cast<std::uint64_t>(offsetSeconds));
        // End-of-options marker.
        body.U16(0).U16(0);
        return Block(1, body);
    }
    PcapngBuilder& Enhanced(std::uint32_t interface, std::uint64_t units, const std::vector<std::uint8_t>& frame,
                            std::uint32_t original = 0)
    {
        FileBytes body(big);
        // The timestamp is split into its high and then its low 32 bits, each in the block's byte
        // order.
        body.U32(interface).U32(static_cast<std::uint32_t>(units >> 32)).U32(static_cast<std::uint32_t>(units));
        body.U32(static_cast<std::uint32_t>(frame.size()))
            .U32(original != 0 ? original : static_cast<std::uint32_t>(frame.size()))
            .Raw(frame)
            .Pad();
        return Block(6, body);
    }
    PcapngBuilder& Simple(std::uint32_t original, const std::vector<std::uint8_t>& frame)
    {
        FileBytes body(big);
        body.U32(original).Raw(frame).Pad();
        return Block(3, body);
    }
    PcapngBuilder& Other(std::uint32_t type, std::size_t bodySize)
    {
        FileBytes body(big);
        // Filler body for block types the reader should skip.
        body.Raw(std::vector<std::uint8_t>(bodySize, 0x5A)).Pad();
        return Block(type, body);
    }
    PcapngBuilder& Block(std::uint32_t type, const FileBytes& body)
    {
        // The start offset is taken before the block is appended.
        starts.push_back(out.bytes.size());
        FileBytes block(big);
        // Adds 12 bytes for the type and the two length fields, so a 16-byte body gives 28.
        const auto length = static_cast<std::uint32_t>(body.bytes.size() + 12);
        block.U32(type).U32(length).Raw(body.bytes).U32(length);
        out.Raw(block.bytes);
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const { return out.bytes; }
    const std::vector<std::size_t>& Blocks() const { return starts; }

private:
    bool big;
    FileBytes out{false};
    std::vector<std::size_t> starts;
};

// Link-layer headers in front of a datagram, as each link type writes them.
inline std::vector<std::uint8_t> WithHeader(std::initializer_list<std::uint8_t> header,
                                            const std::vector<std::uint8_t>& datagram)
{
    std::vector<std::uint8_t> frame(header);
    frame.insert(frame.end(), datagram.begin(), datagram.end());
    return frame;
}

inline std::vector<std::uint8_t> EthernetFrame(const std::vector<std::uint8_t>& datagram, std::uint16_t type = 0x0800)
{
    // A 14-byte header of two 6-byte addresses and a big-endian EtherType, which is IPv4 unless
    // `type` says otherwise.
    return WithHeader(
        {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type)},
        datagram);
}

}  // namespace trawlet::testing
