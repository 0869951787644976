/*
 * Turns decoded IP, TCP and UDP header fields into the value texts of a detail view: numbers as
 * decimal, flags as Yes or No, type-of-service bits as Low/Normal or High/Normal, and the
 * precedence as its name. Each function returns a fixed-size array whose positions are the view's
 * field positions, so adding or moving a field means changing the array size and its place in the
 * list together.
 */
#include "packets/PacketFieldTexts.h"

namespace trawlet {
namespace {

std::string Number(unsigned long long v)
{
    // Every field widens to unsigned long long, so one helper serves 8-, 16- and 32-bit fields; a
    // TTL of 64 becomes "64".
    return std::to_string(v);
}
std::string YesNo(std::uint8_t flag)
{
    return flag ? "Yes" : "No";
}

}  // namespace

std::string_view PrecedenceName(std::uint8_t precedence)
{
    static constexpr std::string_view kNames[8] = {
        "Routine",         "Priority", "Immediate", "Flash", "Flash Override", "Critic/Ecp", "Internetwork Control",
        "Network Control",
    };
    // A precedence of 8 or more gives an empty view, which IpValueTexts turns into an empty text
    // rather than reading past the table.
    return precedence < 8 ? kNames[precedence] : std::string_view();
}

std::array<std::string, 17> IpValueTexts(const IpHeaderInfo& ip)
{
    return {
        Number(ip.version),
        Number(ip.headerLength),
        Number(ip.totalLength),
        Number(ip.identification),
        Number(ip.ttl),
        Number(ip.protocol),
        Number(ip.checksum),
        std::string(PrecedenceName(ip.precedence)),
        ip.lowDelay ? "Low" : "Normal",
        ip.highThroughput ? "High" : "Normal",
        ip.highReliability ? "High" : "Normal",
        Number(ip.reservedFlag),
        YesNo(ip.dontFragment),
        YesNo(ip.moreFragments),
        Number(ip.fragmentOffset),
        ip.sourceAddress,
        ip.destinationAddress,
    };
}

std::array<std::string, 14> TcpValueTexts(const TcpHeaderInfo& tcp)
{
    return {
        Number(tcp.sourcePort),
        Number(tcp.destinationPort),
        Number(tcp.dataOffset),
        Number(tcp.urgentPointer),
        Number(tcp.sequenceNumber),
        Number(tcp.acknowledgementNumber),
        Number(tcp.window),
        Number(tcp.checksum),
        YesNo(tcp.urgent),
        YesNo(tcp.ack),
        YesNo(tcp.push),
        YesNo(tcp.reset),
        YesNo(tcp.syn),
        YesNo(tcp.fin),
    };
}

std::array<std::string, 4> UdpValueTexts(const UdpHeaderInfo& udp)
{
    return {Number(udp.sourcePort), Number(udp.destinationPort), Number(udp.length), Number(udp.checksum)};
}

}  // namespace trawlet
