/*
 * Formats captured packets as the text packet log and queues them for writing. Each entry is built
 * with line feeds in a reused scratch string by the Write helpers through EntryText, then turned
 * into CR LF by AppendWithCrLf as it is appended to the output. PacketsAdded does this for every
 * packet of a batch, records where each entry ends, and moves the whole batch to the writer in one
 * call. The batch text and scratch string are members, so their storage is reused from batch to
 * batch on the receive thread.
 */
#include "packets/PacketLog.h"

#include <charconv>
#include <string_view>

#include "packets/PacketFieldTexts.h"
#include "packets/PacketLogWriter.h"
#include "platform/TextFile.h"

namespace trawlet {
namespace {

// Builds an entry with plain line feeds; AppendWithCrLf turns them into
// CR LF.
class EntryText {
public:
    explicit EntryText(std::string& out) : out(out) {}

    EntryText& operator<<(std::string_view text)
    {
        out.append(text);
        return *this;
    }
    EntryText& operator<<(unsigned long long value)
    {
        // 24 chars hold the 20 decimal digits of the largest unsigned long long, so to_chars
        // always has room; 1500 appends four digits.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        return *this;
    }
    // The label carries its own tabs; the line feed comes with the Yes or No text.
    EntryText& YesNo(std::string_view label, bool set) { return *this << label << (set ? "Yes\n" : "No\n"); }
    std::string& Text() { return out; }

private:
    std::string& out;
};

void WriteHead(EntryText& e, const std::tm& t)
{
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900; no field is zero-padded,
    // so 9 seconds prints as 9.
    e << "---------- Packet ----------\n"
      << "\t--- TIME ---\n"
      << "\tDate:\t" << static_cast<unsigned>(t.tm_mday) << "/" << static_cast<unsigned>(t.tm_mon + 1) << "/"
      << static_cast<unsigned>(t.tm_year + 1900) << "\n"
      << "\tTime:\t" << static_cast<unsigned>(t.tm_hour) << ":" << static_cast<unsigned>(t.tm_min) << ":"
      << static_cast<unsigned>(t.tm_sec) << "\n\n";
}

void WriteIp(EntryText& e, const IpHeaderInfo& ip)
{
    e << "\t--- IP HEADER ---\n"
      << "\tVersion:\t\t" << ip.version << "\n"
      << "\tIHL:\t\t\t" << ip.headerLength << "\n";
    // An unknown precedence leaves its line out altogether, unlike IpValueTexts, which gives an
    // empty text.
    if (ip.precedence < 8)
        e << "\tTOS Precedence:\t\t" << PrecedenceName(ip.precedence) << "\n";
    e << "\tTOS Delay:\t\t" << (ip.lowDelay ? "Low\n" : "Normal\n") << "\tTOS Throughput:\t\t"
      << (ip.highThroughput ? "High\n" : "Normal\n")
      // "Relibility" as the log has always written it: kept, do not correct.
      << "\tTOS Relibility:\t\t" << (ip.highReliability ? "High\n" : "Normal\n") << "\tTotal Length:\t\t"
      << ip.totalLength << "\n"
      << "\tID:\t\t\t" << ip.identification << "\n"
      << "\tReserved\t\t" << (ip.reservedFlag ? "1" : "0") << "\n";
    e.YesNo("\tFlag DF:\t\t", ip.dontFragment).YesNo("\tFlag MF:\t\t", ip.moreFragments);
    e << "\tFragment Offset:\t" << ip.fragmentOffset << "\n"
      << "\tTTL:\t\t\t" << ip.ttl << "\n"
      << "\tProtocol:\t\t" << ip.protocol << "\n"
      << "\tChecksum:\t\t" << ip.checksum << "\n"
      << "\tSrc IP:\t\t\t" << ip.sourceAddress << "\n"
      << "\tDst IP:\t\t\t" << ip.destinationAddress << "\n\n";
}

void WriteTcp(EntryText& e, const TcpHeaderInfo& tcp)
{
    e << "\t--- TCP HEADER ---\n"
      << "\tSrc Port:\t\t" << tcp.sourcePort << "\n"
      << "\tDst Port:\t\t" << tcp.destinationPort << "\n"
      << "\tSeq Num:\t\t" << tcp.sequenceNumber << "\n"
      << "\tAck Num:\t\t" << tcp.acknowledgementNumber << "\n"
      << "\tData Offset:\t\t" << tcp.dataOffset << "\n";
    e.YesNo("\tControl URG:\t\t", tcp.urgent)
        .YesNo("\tControl ACK:\t\t", tcp.ack)
        .YesNo("\tControl PSH:\t\t", tcp.push)
        .YesNo("\tControl RST:\t\t", tcp.reset)
        .YesNo("\tControl SYN:\t\t", tcp.syn)
        .YesNo("\tControl FIN:\t\t", tcp.fin);
    e << "\tWindow:\t\t\t" << tcp.window << "\n"
      << "\tChecksum:\t\t" << tcp.checksum << "\n"
      << "\tUrgent Pointer:\t\t" << tcp.urgentPointer << "\n\n";
}

void WriteUdp(EntryText& e, const UdpHeaderInfo& udp)
{
    e << "\t--- UDP HEADER ---\n"
      << "\tSrc Port:\t\t" << udp.sourcePort << "\n"
      << "\tDst Port:\t\t" << udp.destinationPort << "\n"
      << "\tLength:\t\t\t" << udp.length << "\n"
      << "\tChecksum:\t\t" << udp.checksum << "\n\n";
}

void AppendLines(std::string& lines, const CapturedPacket& packet, const std::tm& localTime)
{
    EntryText e(lines);
    WriteHead(e, localTime);
    if (packet.ip)
        WriteIp(e, *packet.ip);
    // An entry gets at most one transport section; TCP is chosen when both pointers are set.
    if (packet.tcp)
        WriteTcp(e, *packet.tcp);
    else if (packet.udp)
        WriteUdp(e, *packet.udp);
    if (packet.payload) {
        e << "\t--- DATA ---\n";
        // The payload goes in raw, unescaped; its own line feeds are turned into CR LF along with
        // the rest.
        lines.append(reinterpret_cast<const char*>(packet.payload->data()), packet.payload->size());
    }
    e << "\n-------------------------------------\n\n\n";
}

}  // namespace

void AppendPacketLogEntry(std::string& out, std::string& lines, const CapturedPacket& packet, const std::tm& localTime)
{
    // Clearing the scratch first means only this entry is converted, while out keeps what it
    // already held.
    lines.clear();
    AppendLines(lines, packet, localTime);
    AppendWithCrLf(out, lines);
}

std::string FormatPacketLogEntry(const CapturedPacket& packet, const std::tm& localTime)
{
    std::string out, lines;
    AppendPacketLogEntry(out, lines, packet, localTime);
    return out;
}

// The writer gets this->fileName because the parameter has been moved from by then; this relies on
// fileName being declared before writer.
PacketLog::PacketLog(LocalClock clock, std::string fileName)
    : fileName(std::move(fileName)), clock(std::move(clock)), writer(this->fileName)
{
}

void PacketLog::PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t)
{
    // The switch is read once: an entry that has begun is written whole.
    if (!IsEnabled() || packets.empty())
        return;
    // The packets of one batch arrived together and are logged at one time.
    const std::tm now = clock();
    // ends[i] is the offset just past entry i, which the writer uses to split the text back into
    // entries; entries of 300 and 250 bytes give ends 300 and 550.
    formatted.ends.reserve(packets.size());
    for (const CapturedPacket& packet : packets) {
        AppendPacketLogEntry(formatted.text, lines, packet, now);
        formatted.ends.push_back(formatted.text.size());
    }
    // This may block while the writer's queue is full, or drop the batch when the writer is stuck;
    // either way formatted is left empty for the next batch.
    writer.Write(std::move(formatted));
}

}  // namespace trawlet
