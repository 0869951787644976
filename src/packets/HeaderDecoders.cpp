/*
 * Turns the fixed bytes of IPv4, TCP and UDP headers into host-order structures. Each field is
 * read at its fixed offset, through the big-endian helpers below or a one-bit mask. The IPv4
 * decoder also writes both addresses as dotted text. Nothing is bounds-checked.
 */
#include "packets/HeaderDecoders.h"

#include <algorithm>

namespace trawlet {
namespace {

std::uint16_t Read16(const std::uint8_t* p)
{
    // First byte high: 0x01 0xBB gives 443. The int promotion keeps p[0] << 8 within range.
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t Read32(const std::uint8_t* p)
{
    // Each byte is widened before shifting, so a first byte of 0x80 or more lands in an unsigned
    // value rather than an int's sign bit.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint8_t Bit(std::uint8_t byte, std::uint8_t mask)
{
    return (byte & mask) ? 1 : 0;
}

}  // namespace

void FormatDottedAddress(const std::uint8_t* address, char* out)
{
    for (int i = 0; i < 4; ++i) {
        unsigned v = address[i];
        // Leading zeros are left out, so 5 gives "5". For 105 the tens test also holds, so the
        // middle zero is written. The longest result, four three-digit octets and three dots,
        // takes 16 characters with the terminator.
        if (v >= 100)
            *out++ = static_cast<char>('0' + v / 100);
        if (v >= 10)
            *out++ = static_cast<char>('0' + v / 10 % 10);
        *out++ = static_cast<char>('0' + v % 10);
        if (i < 3)
            *out++ = '.';
    }
    *out = '\0';
}

IpHeaderInfo DecodeIpHeader(const std::uint8_t* h)
{
    IpHeaderInfo ip{};
    ip.version = h[0] >> 4;
    ip.headerLength = h[0] & 0x0F;
    ip.precedence = h[1] >> 5;
    ip.lowDelay = Bit(h[1], 0x10);
    ip.highThroughput = Bit(h[1], 0x08);
    ip.highReliability = Bit(h[1], 0x04);
    ip.totalLength = Read16(h + 2);
    ip.identification = Read16(h + 4);
    ip.reservedFlag = Bit(h[6], 0x80);
    ip.dontFragment = Bit(h[6], 0x40);
    ip.moreFragments = Bit(h[6], 0x20);
    // The three flags take the top bits of byte 6. The offset is the remaining 13 bits across
    // bytes 6 and 7.
    ip.fragmentOffset = Read16(h + 6) & 0x1FFF;
    ip.ttl = h[8];
    ip.protocol = h[9];
    ip.checksum = Read16(h + 10);
    std::copy(h + 12, h + 16, ip.source.begin());
    std::copy(h + 16, h + 20, ip.destination.begin());
    FormatDottedAddress(h + 12, ip.sourceAddress);
    FormatDottedAddress(h + 16, ip.destinationAddress);
    return ip;
}

TcpHeaderInfo DecodeTcpHeader(const std::uint8_t* h)
{
    TcpHeaderInfo tcp{};
    tcp.sourcePort = Read16(h);
    tcp.destinationPort = Read16(h + 2);
    tcp.sequenceNumber = Read32(h + 4);
    tcp.acknowledgementNumber = Read32(h + 8);
    tcp.dataOffset = h[12] >> 4;
    tcp.reserved = static_cast<std::uint8_t>((h[12] & 0x0F) << 2 | h[13] >> 6);
    tcp.urgent = Bit(h[13], 0x20);
    tcp.ack = Bit(h[13], 0x10);
    tcp.push = Bit(h[13], 0x08);
    tcp.reset = Bit(h[13], 0x04);
    tcp.syn = Bit(h[13], 0x02);
    tcp.fin = Bit(h[13], 0x01);
    tcp.window = Read16(h + 14);
    tcp.checksum = Read16(h + 16);
    tcp.urgentPointer = Read16(h + 18);
    return tcp;
}

UdpHeaderInfo DecodeUdpHeader(const std::uint8_t* h)
{
    UdpHeaderInfo udp{};
    udp.sourcePort = Read16(h);
    udp.destinationPort = Read16(h + 2);
    udp.length = Read16(h + 4);
    udp.checksum = Read16(h + 6);
    return udp;
}

}  // namespace trawlet
