#pragma once

// Reads the packets of a capture file, pcap or pcapng, written by Trawlet's
// own Save As, tcpdump, dumpcap or any other program that follows the two
// formats: classic pcap in either byte order with microsecond or nanosecond
// timestamps, and pcapng with any number of sections of either byte order,
// their interfaces (link type, snap length, timestamp resolution and
// offset), enhanced and simple packet blocks; every other block is skipped.
//
// Each packet is handed over as its network-layer datagram, the link-layer
// header taken off: raw IPv4 and IPv6, LINKTYPE_RAW, Ethernet (802.1Q and
// 802.1ad tags skipped) and Linux cooked capture v1 and v2. Frames that carry
// no IP datagram (ARP, say) and packets of other link types are counted and
// passed over.
//
// Every length the file gives is checked against the bytes that are there.
// A file that breaks the format stops the reading at the first fault: the
// packets before it have been handed over, and the outcome says at which
// byte of the file and what was wrong.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>

namespace trawlet {

// One packet as the file holds it.
struct CaptureFilePacket {
    // 4 or 6, from the link layer's own protocol field (or, for raw link
    // types that have none, the datagram's first nibble).
    int ipVersion = 0;
    // The datagram's bytes as far as the file holds them.
    std::span<const std::uint8_t> datagram;
    // The datagram's length as it was on the wire, never below the bytes held.
    std::uint32_t originalLength = 0;
    // When it was captured, in nanoseconds since the epoch; 0 when the file
    // does not say (a simple packet block).
    std::int64_t timestampNs = 0;
};

struct CaptureFileOutcome {
    std::uint64_t packets = 0;  // handed over
    std::uint64_t notIp = 0;    // frames of a link type read, carrying something other than IP
    // Packets passed over because Trawlet does not read their link type,
    // and which link types those were.
    std::uint64_t otherLinkType = 0;
    std::set<std::uint32_t> otherLinkTypes;
    // Empty when the whole file was read; else what stopped the reading, and
    // the offset of the byte where it was found.
    std::string error;
    std::uint64_t errorOffset = 0;
    // The reading was stopped by the caller (see ReadCaptureFile).
    bool stopped = false;

    explicit operator bool() const { return error.empty(); }
};

// Where the file's bytes come from: fills up to `size` bytes and returns how
// many it did (0 at the end), or -1 with errno set when reading failed.
using CaptureFileSource = std::function<std::ptrdiff_t(std::uint8_t* into, std::size_t size)>;
// Called with each packet, valid during the call only. Returning false stops
// the reading there.
using CaptureFileSink = std::function<bool(const CaptureFilePacket& packet)>;

// Reads everything `source` gives.
CaptureFileOutcome ReadCapture(const CaptureFileSource& source, const CaptureFileSink& sink);
// The same over bytes in memory.
CaptureFileOutcome ReadCaptureBytes(std::span<const std::uint8_t> bytes, const CaptureFileSink& sink);

// The outcome as a sentence for the user, naming the file: "" when the file
// was read whole and something of it could be listed.
std::string CaptureFileProblem(const std::string& fileName, const CaptureFileOutcome& outcome);

}  // namespace trawlet
