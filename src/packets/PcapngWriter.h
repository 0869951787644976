#pragma once

// Captured datagrams as a pcapng file, the format Wireshark, tshark and
// tcpdump read: one section, one interface per capturing interface (raw IPv4,
// microsecond timestamps), the names learned for addresses in one Name
// Resolution Block, one Enhanced Packet Block per datagram with its comment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace trawlet {

// An interface the packets were captured on, by the kernel's index.
struct PcapngInterface {
    std::uint32_t ifindex = 0;
    std::string name;  // written as if_name when not empty
};

// One datagram as captured: the bytes the receive buffer took, and the
// datagram's own length, which is larger when the buffer cut it.
struct PcapngPacket {
    std::uint32_t ifindex = 0;
    std::int64_t timestampNs = 0;  // since the epoch
    std::span<const std::uint8_t> bytes;
    std::uint32_t originalLength = 0;
};

// A name for an address, as the Name Resolution Block carries it.
struct PcapngName {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> address{};  // IPv4: the first four bytes
    std::string name;
};

// What a save adds to the packets: a comment for each (by position, written
// as opt_comment; an empty one, or none past the end, writes no option) and
// the names learned for addresses.
struct PcapngAnnotations {
    std::span<const std::string> comments;
    std::span<const PcapngName> names;
};

// What a save came to: code 0 on success, else the errno of the step that
// failed and a sentence saying which step, for the user.
struct PcapngSaveError {
    int code = 0;
    std::string message;

    explicit operator bool() const { return code != 0; }
};

// The whole file in memory, for tests and small saves. Interfaces get ids in
// the order given (a repeated ifindex keeps its first entry); a packet whose
// ifindex is not among them gets an unnamed interface of its own, after the
// listed ones, in the order such packets first appear. Timestamps are cut to
// whole microseconds (before the epoch: 0). The original length is never
// written smaller than the captured one. With names, one Name Resolution
// Block before the first packet (a name too long for a record, or empty,
// is left out); without, none.
std::vector<std::uint8_t> EncodePcapng(std::span<const PcapngInterface> interfaces,
                                       std::span<const PcapngPacket> packets,
                                       const PcapngAnnotations& annotations = {});

// Writes the packets, in the order given, to `path`: into a new temporary
// file beside it (same directory, created exclusively, mode 0600 whatever
// the umask), flushed to disk, then renamed over `path`. On any failure the
// temporary is removed and `path` is as it was: absent, or the file that was
// there before, untouched. A packet larger than a pcapng block can hold is
// refused with EFBIG before anything is written.
PcapngSaveError SavePcapng(const std::filesystem::path& path, std::span<const PcapngInterface> interfaces,
                           std::span<const PcapngPacket> packets, const PcapngAnnotations& annotations = {});

}  // namespace trawlet
