/*
 * Builds pcapng captures of raw IPv4 packets, either as bytes in memory (EncodePcapng) or as a
 * file (SavePcapng). Both emit the same sequence: a section header, one interface description per
 * entry of an InterfacePlan, a name resolution block when names are given, then one enhanced
 * packet block per packet with its comment. BlockEncoder appends little-endian fields to a byte
 * vector and fills in each block's total length, at its start and its end, once the body is known.
 * SavePcapng streams the blocks into a hidden temporary file beside the target, flushing every
 * kFlushAt bytes, then syncs it and renames it over the target, removing the temporary file on any
 * failure.
 */
#include "packets/PcapngWriter.h"

#include "platform/FileSizeSignalBlocked.h"
#include "platform/SystemMessageText.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <random>
#include <string_view>
#include <unordered_map>

namespace trawlet {

namespace {

// Block types, option codes and the link type, as the pcapng format numbers them.
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr std::uint32_t kNameResolutionBlock = 0x00000004;
constexpr std::uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr std::uint16_t kNrbRecordEnd = 0;
constexpr std::uint16_t kNrbRecordIpv4 = 1;
constexpr std::uint16_t kNrbRecordIpv6 = 2;
constexpr std::uint16_t kOptComment = 1;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kOptEndOfOptions = 0;
constexpr std::uint16_t kOptShbUserApplication = 4;
constexpr std::uint16_t kOptIfName = 2;
constexpr std::uint16_t kOptIfTsResolution = 9;
constexpr std::uint16_t kLinkTypeIpv4 = 228;  // raw IPv4, no link-layer header
constexpr std::uint8_t kMicroseconds = 6;     // if_tsresol: 10^-6 s
constexpr std::uint32_t kNoSnapLimit = 0;

// Type, total length, interface id, timestamp (2), captured and original
// length, then the data, then the total length again.
constexpr std::size_t kEnhancedPacketOverhead = 32;
// The block's total length is 32 bits and holds the padded data plus the fixed overhead; rounding
// down to a multiple of 4 keeps the padding from carrying it past the limit.
constexpr std::size_t kLargestCapture =
    (std::numeric_limits<std::uint32_t>::max() - kEnhancedPacketOverhead) & ~std::size_t{3};

// An option's or a record's length field is 16 bits.
constexpr std::size_t kLongestOption = 0xFFFF;

constexpr std::size_t kFlushAt = std::size_t{256} * 1024;

// Rounds up to the format's 4-byte boundary: 5 becomes 8, 8 stays 8, 0 stays 0.
std::size_t Padded(std::size_t size)
{
    return (size + 3) & ~std::size_t{3};
}

// Every field little-endian; the byte-order magic tells readers so.
class BlockEncoder {
public:
    explicit BlockEncoder(std::vector<std::uint8_t>& out) : out(out) {}

    void SectionHeader()
    {
        const std::size_t start = Begin(kSectionHeaderBlock);
        Put32(kByteOrderMagic);
        Put16(1);  // version 1.0
        Put16(0);
        Put32(0xFFFFFFFF);  // section length not given
        Put32(0xFFFFFFFF);
        Option(kOptShbUserApplication, "Trawlet");
        Option(kOptEndOfOptions, {});
        End(start);
    }

    void InterfaceDescription(std::string_view name)
    {
        const std::size_t start = Begin(kInterfaceDescriptionBlock);
        Put16(kLinkTypeIpv4);
        Put16(0);
        Put32(kNoSnapLimit);
        if (!name.empty())
            Option(kOptIfName, name);
        const char resolution = static_cast<char>(kMicroseconds);
        Option(kOptIfTsResolution, std::string_view(&resolution, 1));
        Option(kOptEndOfOptions, {});
        End(start);
    }

    void EnhancedPacket(std::uint32_t interfaceId, const PcapngPacket& packet, std::string_view comment)
    {
        const std::size_t start = Begin(kEnhancedPacketBlock);
        // The interface declares microsecond resolution, so nanoseconds are divided by 1000; a
        // negative time is written as 0. The 64-bit count goes out high word first, as the format
        // splits it.
        const std::uint64_t micros = packet.timestampNs < 0 ? 0 : std::uint64_t(packet.timestampNs) / 1000;
        const auto captured = static_cast<std::uint32_t>(packet.bytes.size());
        Put32(interfaceId);
        Put32(static_cast<std::uint32_t>(micros >> 32));
        Put32(static_cast<std::uint32_t>(micros));
        Put32(captured);
        // The original length is never written below the captured length.
        Put32(std::max(packet.originalLength, captured));
        out.insert(out.end(), packet.bytes.begin(), packet.bytes.end());
        out.resize(out.size() + Padded(captured) - captured, 0);
        // A comment is cut to what a 16-bit option length can say; the end-of-options marker is
        // written only when an option precedes it.
        if (!comment.empty()) {
            Option(kOptComment, comment.substr(0, kLongestOption));
            Option(kOptEndOfOptions, {});
        }
        End(start);
    }

    // One record per name: the address, then the name, zero-terminated.
    void NameResolution(std::span<const PcapngName> names)
    {
        const std::size_t start = Begin(kNameResolutionBlock);
        for (const auto& entry : names) {
            const std::size_t addressSize = entry.ipv6 ? 16 : 4;
            const std::size_t length = addressSize + entry.name.size() + 1;
            // A record that cannot be encoded is skipped: an empty name, one too long for the
            // 16-bit length, or one with a NUL that would end it early.
            if (entry.name.empty() || length > kLongestOption || entry.name.find('\0') != std::string::npos)
                continue;
            Put16(entry.ipv6 ? kNrbRecordIpv6 : kNrbRecordIpv4);
            Put16(static_cast<std::uint16_t>(length));
            // Only the first 4 or 16 bytes of the address are copied, by the address family.
            out.insert(out.end(), entry.address.begin(), entry.address.begin() + static_cast<long>(addressSize));
            out.insert(out.end(), entry.name.begin(), entry.name.end());
            out.push_back(0);
            out.resize(out.size() + Padded(length) - length, 0);
        }
        // The end record closes the list even when every entry was skipped.
        Put16(kNrbRecordEnd);
        Put16(0);
        End(start);
    }

private:
    std::size_t Begin(std::uint32_t type)
    {
        const std::size_t start = out.size();
        Put32(type);
        Put32(0);  // total length, filled in by End
        return start;
    }

    void End(std::size_t start)
    {
        // The total counts the trailing length field about to be written: 8 header bytes plus a
        // 20-byte body give 28, so total is 32.
        const auto total = static_cast<std::uint32_t>(out.size() - start + 4);
        Put32(total);
        // Fills the placeholder Begin left right after the block type.
        Store32(start + 4, total);
    }

    void Option(std::uint16_t code, std::string_view value)
    {
        Put16(code);
        Put16(static_cast<std::uint16_t>(value.size()));
        out.insert(out.end(), value.begin(), value.end());
        out.resize(out.size() + Padded(value.size()) - value.size(), 0);
    }

    void Put16(std::uint16_t value)
    {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    void Put32(std::uint32_t value)
    {
        out.resize(out.size() + 4);
        Store32(out.size() - 4, value);
    }

    void Store32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    std::vector<std::uint8_t>& out;
};

// Which interface block each packet refers to: the listed interfaces first,
// then one unnamed block for each unlisted ifindex, by first appearance.
struct InterfacePlan {
    std::vector<std::string_view> names;  // one per interface block, by id
    std::unordered_map<std::uint32_t, std::uint32_t> idOf;

    InterfacePlan(std::span<const PcapngInterface> interfaces, std::span<const PcapngPacket> packets)
    {
        for (const auto& interface : interfaces) {
            // The first listing of an ifindex decides its id; a repeated ifindex gets no second
            // block.
            if (idOf.emplace(interface.ifindex, static_cast<std::uint32_t>(names.size())).second)
                names.push_back(interface.name);
        }
        for (const auto& packet : packets) {
            // Every packet's ifindex ends up in idOf, so the later idOf.at lookups find it.
            if (idOf.emplace(packet.ifindex, static_cast<std::uint32_t>(names.size())).second)
                names.emplace_back();
        }
    }
};

std::string_view CommentOf(const PcapngAnnotations& annotations, std::size_t packet)
{
    // Comments are matched to packets by position; a packet past the end of the list gets none.
    return packet < annotations.comments.size() ? std::string_view(annotations.comments[packet]) : std::string_view();
}

bool AllFit(std::span<const PcapngPacket> packets)
{
    return std::all_of(packets.begin(), packets.end(),
                       [](const PcapngPacket& p) { return p.bytes.size() <= kLargestCapture; });
}

// A name in the target's directory that no file has yet; hidden, so that a
// file dialog open meanwhile does not offer it.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path)
{
    // One generator per thread, seeded once, so concurrent saves do not share its state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    // 64 random bits as 16 hex digits; a clash with an existing name is handled by the caller's
    // retry.
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    std::string name(".");
    name += path.filename().string();
    name += ".part-";
    name += suffix;
    return path.parent_path() / name;
}

PcapngSaveError Failure(int code, const std::string& what)
{
    return {code, what + ": " + SystemMessageText(code)};
}

}  // namespace

std::vector<std::uint8_t> EncodePcapng(std::span<const PcapngInterface> interfaces,
                                       std::span<const PcapngPacket> packets, const PcapngAnnotations& annotations)
{
    std::vector<std::uint8_t> out;
    // A packet too large for its block yields an empty result rather than a partial capture.
    if (!AllFit(packets))
        return out;
    const InterfacePlan plan(interfaces, packets);
    BlockEncoder encoder(out);
    encoder.SectionHeader();
    for (const auto name : plan.names)
        encoder.InterfaceDescription(name);
    if (!annotations.names.empty())
        encoder.NameResolution(annotations.names);
    for (std::size_t i = 0; i < packets.size(); ++i)
        encoder.EnhancedPacket(plan.idOf.at(packets[i].ifindex), packets[i], CommentOf(annotations, i));
    return out;
}

PcapngSaveError SavePcapng(const std::filesystem::path& path, std::span<const PcapngInterface> interfaces,
                           std::span<const PcapngPacket> packets, const PcapngAnnotations& annotations)
{
    const std::string shown = path.string();
    if (!path.has_filename())
        return Failure(EISDIR, "Cannot write " + shown);
    if (!AllFit(packets))
        return Failure(EFBIG, "Cannot write " + shown);

    std::filesystem::path temporary;
    int fd = -1;
    // O_EXCL makes the open fail when the name exists; only that case retries, with a fresh name,
    // up to 100 times, and any other error stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryBeside(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const std::string directory = path.has_parent_path() ? path.parent_path().string() : ".";
        return Failure(errno, "Cannot create a file in " + directory);
    }
    // Exactly 0600 whatever the umask, before a byte is in it: the payloads
    // are the user's alone. Should it fail, the mode is narrower, never wider.
    (void)::fchmod(fd, 0600);

    // From here on, any failure removes the temporary file.
    const auto abandon = [&](int code, const std::string& what) {
        // fd is set to -1 once closed, so a later failure does not close it twice.
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return Failure(code, what);
    };

    const InterfacePlan plan(interfaces, packets);
    std::vector<std::uint8_t> buffer;
    buffer.reserve(kFlushAt + 70000);
    BlockEncoder encoder(buffer);
    int error = 0;
    {
        const FileSizeSignalBlocked blocked;
        const auto flush = [&] {
            // A nonzero result from WriteAll is kept as the error; the buffer is emptied either
            // way.
            error = WriteAll(fd, buffer);
            buffer.clear();
            return error == 0;
        };
        encoder.SectionHeader();
        for (const auto name : plan.names)
            encoder.InterfaceDescription(name);
        if (!annotations.names.empty())
            encoder.NameResolution(annotations.names);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            encoder.EnhancedPacket(plan.idOf.at(packets[i].ifindex), packets[i], CommentOf(annotations, i));
            // Flushed once it reaches kFlushAt, so memory stays near that size whatever the
            // capture's length; on a write error no further packets are encoded.
            if (buffer.size() >= kFlushAt && !flush())
                break;
        }
        // Writes what remains after the last packet, including the headers when no flush happened
        // yet.
        if (error == 0)
            flush();
    }
    if (error != 0)
        return abandon(error, "Cannot write " + shown);
    // The data reaches the disk before the rename, so the target is never replaced by a file whose
    // contents are not yet stored.
    if (::fsync(fd) != 0)
        return abandon(errno, "Cannot write " + shown);
    const int closed = ::close(fd);
    // Cleared before checking the result, so abandon does not close the descriptor again.
    fd = -1;
    if (closed != 0)
        return abandon(errno, "Cannot write " + shown);
    // The temporary file sits in the target's directory, so the rename stays on one file system
    // and replaces the target in one step.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return abandon(errno, "Cannot replace " + shown);

    // The rename itself on disk; the file is saved either way.
    const std::string directory = path.has_parent_path() ? path.parent_path().string() : ".";
    // A failure to open or sync the directory is not reported.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // An empty error means the file was saved.
    return {};
}

}  // namespace trawlet
