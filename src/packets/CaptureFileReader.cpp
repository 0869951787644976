/*
 * Reads a pcap or pcapng capture from a byte source, turns each packet's link-layer frame into its
 * IP datagram, and hands it to a sink, counting the packets it passes over. Run looks at the first
 * four bytes to choose the format and byte order. ReadPcap or ReadPcapng then walk the records or
 * blocks, and both end in Deliver, which strips the link header. Every read goes through Read,
 * which fills from Pull's buffered source reads and advances `offset`, so errors carry the byte
 * position where the broken part began. Fail keeps only the first error, and CaptureFileProblem
 * turns the finished outcome into a message for the user.
 */
#include "packets/CaptureFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/SystemMessageText.h"

namespace trawlet {

namespace {

// pcap's file header: magic, version (2), time zone, significant figures,
// snap length, link type. Each record: seconds, fraction, captured and
// original length.
constexpr std::size_t kPcapHeaderSize = 24;
constexpr std::size_t kPcapRecordSize = 16;
constexpr std::uint32_t kPcapMicroseconds = 0xA1B2C3D4;
constexpr std::uint32_t kPcapNanoseconds = 0xA1B23C4D;
constexpr std::uint16_t kPcapMajorVersion = 2;

// pcapng: every block is type, total length, body, total length again.
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescriptionBlock = 1;
constexpr std::uint32_t kSimplePacketBlock = 3;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kPcapngMajorVersion = 1;
constexpr std::size_t kBlockFrame = 12;          // type, length, trailing length
constexpr std::size_t kSectionHeaderBody = 16;   // magic, version, section length
constexpr std::size_t kInterfaceBody = 8;        // link type, reserved, snap length
constexpr std::size_t kEnhancedPacketBody = 20;  // interface, time (2), two lengths
constexpr std::size_t kSimplePacketBody = 4;     // original length
constexpr std::uint16_t kOptEndOfOptions = 0;
constexpr std::uint16_t kOptIfTsResolution = 9;
constexpr std::uint16_t kOptIfTsOffset = 14;
constexpr std::uint8_t kDefaultResolution = 6;  // microseconds

// Larger than any packet a capture holds (pcap's own limit on a snap length
// is 256 KiB): a length beyond it is a broken or hostile file, not a packet.
constexpr std::uint32_t kLargestPacketBlock = 16u * 1024 * 1024;
// Bytes are taken in at most this much at a time, so that a length the file
// does not back with bytes never costs more memory than the file has.
constexpr std::size_t kReadStep = std::size_t{64} * 1024;

// Link types, as the tcpdump.org list numbers them.
constexpr std::uint32_t kLinkEthernet = 1;
constexpr std::uint32_t kLinkRaw = 101;
constexpr std::uint32_t kLinkLinuxSll = 113;
constexpr std::uint32_t kLinkIpv4 = 228;
constexpr std::uint32_t kLinkIpv6 = 229;
constexpr std::uint32_t kLinkLinuxSll2 = 276;
constexpr std::size_t kEthernetHeader = 14;
constexpr std::size_t kSllHeader = 16;
constexpr std::size_t kSll2Header = 20;
constexpr std::size_t kVlanTag = 4;
constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint16_t kEtherQinQOld = 0x9100;

// Network order, used for link-layer fields whatever the file's byte order: bytes 08 00 give
// 0x0800.
std::uint16_t Big16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// The file's fields, in the byte order its header set.
struct ByteOrder {
    bool big = false;

    std::uint16_t U16(const std::uint8_t* p) const
    {
        // Little order puts p[0] low: bytes 34 12 give 0x1234.
        return big ? Big16(p) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t U32(const std::uint8_t* p) const
    {
        std::uint32_t v = 0;
        // Big order takes p[0] first so it ends highest; little order takes p[3] first, so bytes
        // 01 00 00 00 give 1.
        for (int i = 0; i < 4; ++i)
            v = v << 8 | p[big ? i : 3 - i];
        return v;
    }
    std::uint64_t U64(const std::uint8_t* p) const
    {
        const std::uint64_t first = U32(p), second = U32(p + 4);
        // Each half is already in file order; in little order the second four bytes are the high
        // half.
        return big ? first << 32 | second : second << 32 | first;
    }
};

// Wide enough for any timestamp a file can give, in nanoseconds.
__extension__ using Wide = __int128;
__extension__ using WideUnsigned = unsigned __int128;

// A negative sum (an offset larger than the time) becomes 0, and anything past the int64 range
// becomes its maximum.
std::int64_t ClampNs(Wide ns)
{
    return static_cast<std::int64_t>(std::clamp<Wide>(ns, 0, std::numeric_limits<std::int64_t>::max()));
}

// A pcapng timestamp: `units` of 10^-n seconds, or of 2^-n when the top bit
// of the resolution is set, plus the interface's offset in seconds.
std::int64_t PcapngTimeNs(std::uint64_t units, std::uint8_t resolution, std::int64_t offsetSeconds)
{
    // The low 7 bits are the exponent; the top bit only picks base 2 or base 10.
    const unsigned power = resolution & 0x7Fu;
    WideUnsigned ns = units;
    if ((resolution & 0x80u) != 0) {
        // Units are below 2^64 and 10^9 is below 2^30, so the product fits in 128 bits. With
        // resolution 0x80|20, 1048576 units give 10^9 ns, one second.
        ns = (ns * 1'000'000'000u) >> power;  // at most 2^94 before the shift
    } else if (power <= 9) {
        // Decimal resolutions coarser than nanoseconds scale up: the default 6 multiplies by 10
        // three times, so one microsecond unit gives 1000 ns.
        for (unsigned i = power; i < 9; ++i)
            ns *= 10;
    } else {
        // Finer resolutions divide, truncating toward zero; the loop stops once ns is 0, so an
        // exponent up to 127 costs no wasted divisions.
        for (unsigned i = 9; i < power && ns != 0; ++i)
            ns /= 10;
    }
    // The offset is added in 128 bits, so a large offset cannot overflow before ClampNs brings the
    // result into range.
    return ClampNs(static_cast<Wide>(ns) + static_cast<Wide>(offsetSeconds) * 1'000'000'000);
}

// Settings for one pcapng interface description; a member keeps its default when the block has no
// option for it.
struct Interface {
    std::uint32_t linkType = 0;
    std::uint32_t snapLength = 0;
    std::uint8_t resolution = kDefaultResolution;
    std::int64_t offsetSeconds = 0;
};

class Reader {
public:
    // Only references are held, so the source and sink must outlive the Reader.
    Reader(const CaptureFileSource& source, const CaptureFileSink& sink) : source(source), sink(sink) {}

    CaptureFileOutcome Run()
    {
        std::vector<std::uint8_t> magic;
        const Got got = Read(4, magic);
        // Read has already recorded the failure in the outcome.
        if (got == Got::Failed)
            return outcome;
        if (got != Got::All)
            return Fail(0, "the file is too short to be a capture file");
        // A section header's type reads the same in both orders, so one check finds pcapng; a pcap
        // magic that matches only when read big-endian marks a big-endian file.
        const ByteOrder little{false}, big{true};
        const std::uint32_t asLittle = little.U32(magic.data());
        const std::uint32_t asBig = big.U32(magic.data());
        if (asLittle == kSectionHeaderBlock)
            ReadPcapng(magic);
        else if (asLittle == kPcapMicroseconds || asLittle == kPcapNanoseconds)
            ReadPcap(magic, little, asLittle == kPcapNanoseconds);
        else if (asBig == kPcapMicroseconds || asBig == kPcapNanoseconds)
            ReadPcap(magic, big, asBig == kPcapNanoseconds);
        else
            Fail(0, "the file does not begin as a pcap or pcapng file does");
        return outcome;
    }

private:
    // All: every byte asked for; End: none at all; Short: some but not all; Failed: the source
    // reported an error.
    enum class Got { All, End, Short, Failed };

    // Exactly `count` more bytes into `into` (emptied first). At the end of
    // the file, Short with what there was, End with nothing; Failed when
    // reading itself failed (the outcome says so).
    Got Read(std::size_t count, std::vector<std::uint8_t>& into)
    {
        // Asking for zero bytes returns All with `into` empty.
        into.clear();
        while (into.size() < count) {
            const std::size_t at = into.size();
            // The vector grows at most kReadStep ahead of the bytes actually received. For
            // example, 100000 bytes are taken as 65536 and then 34464.
            const std::size_t step = std::min(count - at, kReadStep);
            into.resize(at + step);
            std::size_t filled = 0;
            while (filled < step) {
                const std::ptrdiff_t n = Pull(into.data() + at + filled, step - filled);
                if (n < 0) {
                    // An interrupted read is retried, not treated as a failure.
                    if (errno == EINTR)
                        continue;
                    Fail(offset + at + filled, "reading failed: " + SystemMessageText(errno));
                    return Got::Failed;
                }
                if (n == 0)
                    break;
                // The source is asked for at most step - filled, but a larger return is clamped so
                // the buffer is never overrun.
                filled +=
                    static_cast<std::size_t>(std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(step - filled)));
            }
            into.resize(at + filled);
            offset += filled;
            if (filled < step)
                return into.empty() ? Got::End : Got::Short;
        }
        return Got::All;
    }

    // Up to `size` bytes, from what the source gave in its last read, or a
    // new read of up to kReadStep: a packet of a file costs no read of its own.
    std::ptrdiff_t Pull(std::uint8_t* into, std::size_t size)
    {
        // Refill only once the previous batch is used up, so many small reads share one source
        // call.
        if (pendingAt == pending.size()) {
            pending.resize(kReadStep);
            const std::ptrdiff_t n = source(pending.data(), pending.size());
            pending.resize(
                static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(n, 0, static_cast<std::ptrdiff_t>(kReadStep))));
            pendingAt = 0;
            if (n <= 0)
                return n;
        }
        const std::size_t n = std::min(size, pending.size() - pendingAt);
        std::memcpy(into, pending.data() + pendingAt, n);
        pendingAt += n;
        return static_cast<std::ptrdiff_t>(n);
    }

    // Passes over `count` bytes, held `kReadStep` at a time.
    Got Skip(std::uint64_t count)
    {
        // One scratch buffer of at most kReadStep is reused, so skipping a long block never holds
        // more than that in memory.
        std::vector<std::uint8_t> scratch;
        while (count > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, kReadStep));
            const Got got = Read(step, scratch);
            if (got != Got::All)
                return got == Got::End ? Got::Short : got;
            count -= step;
        }
        return Got::All;
    }

    // Only the first error is kept, so a later Fail cannot hide the cause. The outcome is returned
    // so that callers can return it directly.
    CaptureFileOutcome& Fail(std::uint64_t at, std::string what)
    {
        if (outcome.error.empty()) {
            outcome.error = std::move(what);
            outcome.errorOffset = at;
        }
        return outcome;
    }

    // The file ended, or failed, `start` being where the part began.
    bool Ended(Got got, std::uint64_t start, const std::string& part)
    {
        // A failure has already been recorded, so only the stop is reported.
        if (got == Got::Failed)
            return true;
        if (got != Got::All) {
            Fail(start, "the file ends inside " + part);
            return true;
        }
        return false;
    }

    // The file header is 24 bytes, and Run has already read the four magic bytes. The major
    // version is at 4, the minor at 6 and the link type at 20.
    void ReadPcap(const std::vector<std::uint8_t>& magic, ByteOrder order, bool nanoseconds)
    {
        std::vector<std::uint8_t> rest;
        if (Ended(Read(kPcapHeaderSize - magic.size(), rest), 0, "its file header"))
            return;
        std::vector<std::uint8_t> header(magic);
        header.insert(header.end(), rest.begin(), rest.end());
        const std::uint16_t major = order.U16(&header[4]);
        if (major != kPcapMajorVersion) {
            Fail(4, "pcap version " + std::to_string(major) + "." + std::to_string(order.U16(&header[6])) +
                        " is not one Trawlet reads");
            return;
        }
        // The top bits say whether frames end in a checksum: the type is below.
        const std::uint32_t linkType = order.U32(&header[20]) & 0xFFFFu;
        // The nanoseconds in one unit of a record's fraction field.
        const std::int64_t fractionNs = nanoseconds ? 1 : 1000;
        std::vector<std::uint8_t> record, data;
        while (true) {
            const std::uint64_t start = offset;
            const Got got = Read(kPcapRecordSize, record);
            // Running out exactly at a record boundary is the normal end of the file; a partial
            // record header is an error.
            if (got == Got::End)
                return;
            if (Ended(got, start, "a packet record's header"))
                return;
            const std::uint32_t captured = order.U32(&record[8]);
            const std::uint32_t original = order.U32(&record[12]);
            // Checked before reading, so a huge length stops the file at once.
            if (captured > kLargestPacketBlock) {
                Fail(start + 8, "a packet record gives " + std::to_string(captured) +
                                    " captured bytes, more than any packet holds");
                return;
            }
            const Got body = Read(captured, data);
            // data.size() is the number of bytes that did arrive before the end.
            if (Ended(body, start,
                      "a packet record (" + std::to_string(data.size()) + " of its " + std::to_string(captured) +
                          " bytes are there)"))
                return;
            // Seconds times 10^9 plus the fraction: in a microsecond file, seconds 2 and fraction
            // 500000 give 2500000000 ns.
            const std::int64_t ns = ClampNs(static_cast<Wide>(order.U32(&record[0])) * 1'000'000'000 +
                                            static_cast<Wide>(order.U32(&record[4])) * fractionNs);
            // Deliver returns false only when the sink asked to stop.
            if (!Deliver(linkType, data, original, ns))
                return;
        }
    }

    // The first block's type bytes come from Run, so while start is 0 the loop does not read them
    // again. After each block, start is the offset, which is never 0 again.
    void ReadPcapng(const std::vector<std::uint8_t>& firstType)
    {
        std::vector<std::uint8_t> head(firstType), more, body;
        std::uint64_t start = 0;
        std::vector<Interface> interfaces;
        ByteOrder order;
        while (true) {
            // The type is read in any order (a section header's reads the
            // same both ways), the length once the order is known.
            if (start != 0) {
                const Got got = Read(4, head);
                if (got == Got::End)
                    return;
                if (Ended(got, start, "a block's header"))
                    return;
            }
            // A section header is recognised before the order is known; the order it sets then
            // holds for the blocks that follow, until the next section header.
            const bool section = ByteOrder{}.U32(head.data()) == kSectionHeaderBlock;
            if (section) {
                if (Ended(Read(8, more), start, "a section header block"))
                    return;
                // The eight bytes are the block length and then the byte-order magic.
                const std::uint32_t magic = ByteOrder{}.U32(&more[4]);
                if (magic != kByteOrderMagic && ByteOrder{true}.U32(&more[4]) != kByteOrderMagic) {
                    Fail(start + 8, "a section header's byte-order magic is neither order of 1A2B3C4D");
                    return;
                }
                order.big = magic != kByteOrderMagic;
            } else if (Ended(Read(4, more), start, "a block's header")) {
                return;
            }
            const std::uint32_t type = order.U32(head.data());
            const std::uint32_t length = order.U32(more.data());
            // A section header needs the 12 frame bytes plus its 16-byte body, 28 in all.
            const std::size_t least = kBlockFrame + (section ? kSectionHeaderBody : 0);
            if (length < least || length % 4 != 0) {
                Fail(start + 4, "a block of type " + std::to_string(type) + " gives its length as " +
                                    std::to_string(length) + ", not a multiple of 4 of at least " +
                                    std::to_string(least));
                return;
            }
            const bool wanted =
                type == kInterfaceDescriptionBlock || type == kEnhancedPacketBlock || type == kSimplePacketBlock;
            // For a section header, 4 body bytes (the magic) are already read, so body starts at
            // the version. A 28-byte section header reads 12 bytes: the version and the 8-byte
            // section length.
            const std::size_t bodyLength = length - kBlockFrame;
            const std::string part =
                "a block of type " + std::to_string(type) + " (" + std::to_string(length) + " bytes long)";
            if (section || wanted) {
                // Only blocks kept in memory are size-limited; other blocks go through Skip, which
                // holds at most kReadStep at a time.
                if (length > kLargestPacketBlock) {
                    Fail(start + 4, part + ", more than any such block holds");
                    return;
                }
                if (Ended(Read(bodyLength - (section ? 4 : 0), body), start, part))
                    return;
            } else if (Ended(Skip(bodyLength), start, part)) {
                return;
            }
            std::vector<std::uint8_t> trailer;
            if (Ended(Read(4, trailer), start, part))
                return;
            // The trailing copy of the length must match the leading one, or the block boundaries
            // cannot be relied on.
            if (order.U32(trailer.data()) != length) {
                Fail(offset - 4, "a block's length at its end (" + std::to_string(order.U32(trailer.data())) +
                                     ") differs from that at its start (" + std::to_string(length) + ")");
                return;
            }
            // Past the type and length, plus the magic in a section header.
            const std::uint64_t bodyStart = start + 8 + (section ? 4 : 0);
            if (section) {
                const std::uint16_t major = order.U16(body.data());
                if (major != kPcapngMajorVersion) {
                    Fail(bodyStart, "pcapng version " + std::to_string(major) + "." +
                                        std::to_string(order.U16(body.data() + 2)) + " is not one Trawlet reads");
                    return;
                }
                // Interface ids count from zero in each section, so those of the last section no
                // longer apply.
                interfaces.clear();
            } else if (type == kInterfaceDescriptionBlock) {
                Interface interface;
                if (!ReadInterface(body, order, bodyStart, interface))
                    return;
                interfaces.push_back(interface);
            } else if (type == kEnhancedPacketBlock || type == kSimplePacketBlock) {
                if (!ReadPacketBlock(type, body, order, bodyStart, interfaces))
                    return;
            }
            // The next block starts where this one ended.
            start = offset;
        }
    }

    // The body holds a 16-bit link type, 2 reserved bytes and a 32-bit snap length at 4, then
    // options.
    bool ReadInterface(const std::vector<std::uint8_t>& body, ByteOrder order, std::uint64_t at, Interface& interface)
    {
        if (body.size() < kInterfaceBody) {
            Fail(at, "an interface block is too short for its fields");
            return false;
        }
        interface.linkType = order.U16(body.data());
        interface.snapLength = order.U32(body.data() + 4);
        // Options: code, length, the value padded to 4 bytes; to the end of
        // the body or an end-of-options.
        std::size_t p = kInterfaceBody;
        // An option needs at least its 4-byte code and length to be read.
        while (p + 4 <= body.size()) {
            const std::uint16_t code = order.U16(&body[p]);
            const std::size_t size = order.U16(&body[p + 2]);
            if (code == kOptEndOfOptions)
                break;
            // p + 4 <= size here, so the subtraction cannot wrap.
            if (size > body.size() - p - 4) {
                Fail(at + p, "an interface block's option " + std::to_string(code) + " runs past the block's end");
                return false;
            }
            const std::uint8_t* value = &body[p + 4];
            // Short values are ignored, and a repeated option overwrites the earlier one.
            if (code == kOptIfTsResolution && size >= 1)
                interface.resolution = value[0];
            else if (code == kOptIfTsOffset && size >= 8)
                interface.offsetSeconds = static_cast<std::int64_t>(order.U64(value));
            // Values are padded to 4 bytes: size 1 moves p by 8, size 8 by 12.
            p += 4 + ((size + 3) & ~std::size_t{3});
        }
        return true;
    }

    // An enhanced body holds the interface id at 0, the timestamp's high word at 4 and low word at
    // 8, the captured length at 12, the original length at 16, and the data from 20.
    bool ReadPacketBlock(std::uint32_t type, const std::vector<std::uint8_t>& body, ByteOrder order, std::uint64_t at,
                         const std::vector<Interface>& interfaces)
    {
        const bool enhanced = type == kEnhancedPacketBlock;
        const std::size_t fixed = enhanced ? kEnhancedPacketBody : kSimplePacketBody;
        if (body.size() < fixed) {
            Fail(at, std::string(enhanced ? "an enhanced" : "a simple") + " packet block is too short for its fields");
            return false;
        }
        // A simple packet block belongs to the section's first interface.
        const std::uint32_t id = enhanced ? order.U32(body.data()) : 0;
        // This also stops a packet block that comes before any interface block in its section.
        if (id >= interfaces.size()) {
            Fail(at, "a packet block names interface " + std::to_string(id) + ", but its section describes " +
                         std::to_string(interfaces.size()));
            return false;
        }
        const Interface& interface = interfaces[id];
        const std::size_t room = body.size() - fixed;
        std::uint32_t original = 0;
        std::size_t captured = 0;
        std::int64_t ns = 0;
        if (enhanced) {
            captured = order.U32(body.data() + 12);
            original = order.U32(body.data() + 16);
            if (captured > room) {
                Fail(at + 12, "a packet block gives " + std::to_string(captured) + " captured bytes, but holds " +
                                  std::to_string(room));
                return false;
            }
            // The high word comes first, each word in the file's order.
            const std::uint64_t units = std::uint64_t{order.U32(body.data() + 4)} << 32 | order.U32(body.data() + 8);
            ns = PcapngTimeNs(units, interface.resolution, interface.offsetSeconds);
        } else {
            // Its length is not given: as much of the packet as the block
            // and the interface's snap length allow.
            original = order.U32(body.data());
            // For example, an original length of 1500 in a block with room for 1000 and a snap
            // length of 96 gives 96.
            captured = std::min<std::size_t>(original, room);
            if (interface.snapLength != 0)
                captured = std::min<std::size_t>(captured, interface.snapLength);
        }
        // The span points into `body`, which the next block's read refills.
        return Deliver(interface.linkType, std::span(body.data() + fixed, captured), original, ns);
    }

    // The datagram inside a frame of `linkType`; false when the sink asked to stop.
    bool Deliver(std::uint32_t linkType, std::span<const std::uint8_t> frame, std::uint32_t original,
                 std::int64_t timestampNs)
    {
        // `header` is the link header's length, and `protocolAt` is where its big-endian EtherType
        // sits.
        std::size_t header = 0;
        std::size_t protocolAt = 0;
        bool byProtocol = true;
        switch (linkType) {
        case kLinkIpv4:
        case kLinkIpv6:
        case kLinkRaw: byProtocol = false; break;
        case kLinkEthernet:
            header = kEthernetHeader;
            protocolAt = 12;
            break;
        case kLinkLinuxSll:
            header = kSllHeader;
            protocolAt = 14;
            break;
        case kLinkLinuxSll2:
            header = kSll2Header;
            protocolAt = 0;
            break;
        default:
            ++outcome.otherLinkType;
            outcome.otherLinkTypes.insert(linkType);
            // An unknown link type is counted and skipped; reading goes on.
            return true;
        }
        CaptureFilePacket packet;
        packet.timestampNs = timestampNs;
        if (byProtocol) {
            // A frame shorter than its link header cannot be looked into, so it counts as not IP.
            if (frame.size() < header) {
                ++outcome.notIp;
                return true;
            }
            std::uint16_t protocol = Big16(&frame[protocolAt]);
            // VLAN tags: their own type, then the tag, then the next type.
            while ((protocol == kEtherVlan || protocol == kEtherQinQ || protocol == kEtherQinQOld) &&
                   frame.size() >= header + kVlanTag) {
                protocol = Big16(&frame[header + 2]);
                header += kVlanTag;
            }
            packet.ipVersion = protocol == kEtherIpv4 ? 4 : protocol == kEtherIpv6 ? 6 : 0;
        } else if (linkType == kLinkRaw) {
            // Raw IP has no link header; the version is the high nibble of the first byte.
            packet.ipVersion = frame.empty() ? 0 : frame[0] >> 4;
        } else {
            packet.ipVersion = linkType == kLinkIpv4 ? 4 : 6;
        }
        if (packet.ipVersion != 4 && packet.ipVersion != 6) {
            ++outcome.notIp;
            return true;
        }
        packet.datagram = frame.subspan(header);
        const std::uint32_t held = static_cast<std::uint32_t>(packet.datagram.size());
        // The original length less the link header, never below what is held. For example,
        // original 60, header 14 and 46 held give 46; an original shorter than the header gives
        // the held size.
        packet.originalLength = std::max(original >= header ? original - static_cast<std::uint32_t>(header) : 0, held);
        // Counted before the sink sees it, so the packet that asks to stop is included.
        ++outcome.packets;
        if (!sink(packet)) {
            outcome.stopped = true;
            return false;
        }
        return true;
    }

    // Called by Pull only, and only when `pending` is used up.
    const CaptureFileSource& source;
    std::vector<std::uint8_t> pending;  // the source's last read
    std::size_t pendingAt = 0;          // of which this much is taken
    const CaptureFileSink& sink;
    std::uint64_t offset = 0;  // of the next byte the source gives
    CaptureFileOutcome outcome;
};

}  // namespace

CaptureFileOutcome ReadCapture(const CaptureFileSource& source, const CaptureFileSink& sink)
{
    return Reader(source, sink).Run();
}

// The lambda keeps its position in `at` and returns 0 once the span is used up, which Read takes
// as the end of the file.
CaptureFileOutcome ReadCaptureBytes(std::span<const std::uint8_t> bytes, const CaptureFileSink& sink)
{
    std::size_t at = 0;
    const CaptureFileSource source = [&](std::uint8_t* into, std::size_t size) {
        const std::size_t n = std::min(size, bytes.size() - at);
        if (n > 0)
            std::memcpy(into, bytes.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    return ReadCapture(source, sink);
}

// An empty result means there is nothing to tell the user, and a stop asked for by the sink is not
// a problem. A read error comes first; the link-type message appears only when no packet at all
// could be read.
std::string CaptureFileProblem(const std::string& fileName, const CaptureFileOutcome& outcome)
{
    if (outcome.stopped)
        return {};
    if (!outcome.error.empty()) {
        std::string text = "Trawlet could not read all of " + fileName + ".\nAt byte " +
                           std::to_string(outcome.errorOffset) + ": " + outcome.error + ".";
        if (outcome.packets > 0)
            text += "\nWhat came before that point is read (" + std::to_string(outcome.packets) +
                    (outcome.packets == 1 ? " packet)." : " packets).");
        return text;
    }
    if (outcome.packets == 0 && outcome.otherLinkType > 0) {
        std::string types;
        for (const std::uint32_t type : outcome.otherLinkTypes)
            types += (types.empty() ? "" : ", ") + std::to_string(type);
        return fileName + " holds no packet Trawlet can read: its link type (" + types +
               ") is none of raw IP, Ethernet or Linux cooked capture.";
    }
    return {};
}

}  // namespace trawlet
