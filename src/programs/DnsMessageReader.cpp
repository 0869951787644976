/*
 * Parses DNS wire messages with a bounds-checked cursor. ReadDnsReplies picks payloads by protocol
 * and port, ReadDnsMessage reads the header and questions, and ReadRecord reads each resource
 * record, keeping the A, AAAA and CNAME ones. Any failure anywhere turns the whole message into
 * nullopt, and ReadDnsReplies then leaves that message out.
 */
#include "programs/DnsMessageReader.h"

#include <netinet/in.h>

#include <cstdio>

namespace trawlet {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kLongestName = 255;  // in wire form
constexpr std::uint16_t kDnsPort = 53;
constexpr std::uint16_t kMulticastDnsPort = 5353;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    // Written as a subtraction so that a huge `count` cannot overflow `at + count`.
    bool Has(std::size_t count) const { return at <= bytes.size() && bytes.size() - at >= count; }

    std::uint16_t Get16()
    {
        // No bounds check here: every caller first proves the bytes are there with Has.
        const auto value = static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
        at += 2;
        return value;
    }

    std::uint32_t Get32()
    {
        const std::uint32_t high = Get16();
        return high << 16 | Get16();
    }

    // A name at the cursor, following compression pointers. Every pointer
    // must point before the place it was read from, so a chain of them
    // always ends; the name's wire length keeps to DNS's limit.
    std::optional<std::string> Name()
    {
        std::string text;
        std::size_t cursor = at;
        std::size_t resumeAt = 0;  // where the cursor goes on after the name: set at the first pointer
        std::size_t wireLength = 0;
        // Each pointer must land strictly below the name's start and below every earlier pointer's
        // target, so targets strictly decrease and the walk cannot loop.
        std::size_t lowestPointer = cursor;
        for (;;) {
            if (cursor >= bytes.size())
                return std::nullopt;
            const std::uint8_t length = bytes[cursor];
            if ((length & 0xC0) == 0xC0) {
                if (cursor + 1 >= bytes.size())
                    return std::nullopt;
                // Fourteen bits of offset: for example 0xC0 0x0C points to offset 12, the first
                // byte after the header.
                const std::size_t target = static_cast<std::size_t>(length & 0x3F) << 8 | bytes[cursor + 1];
                if (target >= lowestPointer)
                    return std::nullopt;
                // `cursor + 2` is always at least 2, so 0 can safely mean "no pointer seen yet".
                if (resumeAt == 0)
                    resumeAt = cursor + 2;
                lowestPointer = target;
                cursor = target;
                continue;
            }
            if ((length & 0xC0) != 0)
                return std::nullopt;  // the extended label types were never used
            wireLength += 1 + length;
            if (wireLength > kLongestName)
                return std::nullopt;
            if (length == 0) {
                // Without a pointer the cursor goes on after the zero byte; with one, after the
                // first pointer's two bytes, since the rest of the name lives elsewhere.
                at = resumeAt != 0 ? resumeAt : cursor + 1;
                return text;
            }
            if (cursor + 1 + length > bytes.size())
                return std::nullopt;
            if (!text.empty())
                text += '.';
            for (std::size_t i = cursor + 1; i <= cursor + length; ++i)
                AppendLabelByte(text, bytes[i]);
            cursor += 1 + length;
        }
    }

    bool Skip(std::size_t count)
    {
        if (!Has(count))
            return false;
        at += count;
        return true;
    }

    std::span<const std::uint8_t> Take(std::size_t count)
    {
        const auto taken = bytes.subspan(at, count);
        at += count;
        return taken;
    }

    std::size_t Offset() const { return at; }

private:
    static void AppendLabelByte(std::string& text, std::uint8_t byte)
    {
        // A space (0x20) becomes "\032"; the five-byte buffer holds the backslash, three digits
        // and the terminator.
        if (byte > 0x20 && byte < 0x7F && byte != '.' && byte != '\\') {
            text += static_cast<char>(byte);
            return;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\%03u", byte);
        text += escaped;
    }

    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// Reads one resource record. `keep` is false for authority records, which are still checked so a
// malformed one refuses the message. Types other than A, AAAA and CNAME are skipped and never
// stored.
bool ReadRecord(Reader& reader, DnsMessage& message, bool keep, std::span<const std::uint8_t> whole)
{
    auto name = reader.Name();
    if (!name || !reader.Has(10))
        return false;
    DnsRecord record;
    record.name = std::move(*name);
    record.type = reader.Get16();
    reader.Get16();  // class (mDNS puts its cache-flush bit here)
    record.ttl = reader.Get32();
    const std::uint16_t length = reader.Get16();
    if (!reader.Has(length))
        return false;
    const std::size_t dataStart = reader.Offset();
    switch (record.type) {
    case kDnsTypeA:
    case kDnsTypeAaaa: {
        // A must carry exactly 4 bytes and AAAA 16; any other length refuses the message.
        const std::size_t size = record.type == kDnsTypeA ? 4 : 16;
        if (length != size)
            return false;
        const auto data = reader.Take(length);
        std::copy(data.begin(), data.end(), record.address.begin());
        break;
    }
    case kDnsTypeCname: {
        // The target may point anywhere before it, so it is read within the
        // whole message, then must end exactly where the record does.
        Reader target(whole);
        // Always succeeds: Has(length) has already shown that dataStart lies within the message.
        target.Skip(dataStart);
        auto text = target.Name();
        // The name may use pointers back into the message, but its own bytes must fill the record
        // data exactly.
        if (!text || target.Offset() != dataStart + length)
            return false;
        record.target = std::move(*text);
        reader.Skip(length);
        break;
    }
    // Returns before the keep step, so records of these types are never stored.
    default: reader.Skip(length); return true;
    }
    if (keep)
        message.records.push_back(std::move(record));
    return true;
}

}  // namespace

std::optional<DnsMessage> ReadDnsMessage(std::span<const std::uint8_t> bytes)
{
    Reader reader(bytes);
    if (!reader.Has(kHeaderSize))
        return std::nullopt;
    DnsMessage message;
    message.id = reader.Get16();
    const std::uint16_t flags = reader.Get16();
    // QR is the header's top flag bit and RCODE its low four bits.
    message.response = (flags & 0x8000) != 0;
    message.responseCode = static_cast<std::uint8_t>(flags & 0x0F);
    const std::uint16_t questions = reader.Get16();
    const std::uint16_t answers = reader.Get16();
    const std::uint16_t authorities = reader.Get16();
    const std::uint16_t additional = reader.Get16();
    for (std::uint16_t i = 0; i < questions; ++i) {
        auto name = reader.Name();
        // The four skipped bytes are the question's type and class.
        if (!name || !reader.Skip(4))
            return std::nullopt;
        message.questions.push_back(std::move(*name));
    }
    // Added in size_t; up to 3 × 65535 records can be announced, but each must still find its
    // bytes.
    const std::size_t records = std::size_t{answers} + authorities + additional;
    for (std::size_t i = 0; i < records; ++i) {
        // With 2 answers, 1 authority and 1 additional, index 2 is the authority record and is not
        // kept; indices 0, 1 and 3 are.
        const bool authority = i >= answers && i < std::size_t{answers} + authorities;
        if (!ReadRecord(reader, message, !authority, bytes))
            return std::nullopt;
    }
    return message;
}

std::vector<DnsMessage> ReadDnsReplies(std::uint8_t protocol, std::uint16_t sourcePort, std::uint16_t destinationPort,
                                       std::span<const std::uint8_t> payload)
{
    std::vector<DnsMessage> replies;
    const auto keep = [&](std::span<const std::uint8_t> bytes) {
        auto message = ReadDnsMessage(bytes);
        if (message && message->response)
            replies.push_back(std::move(*message));
    };
    if (protocol == IPPROTO_UDP) {
        // Unicast DNS only needs source port 53; mDNS needs 5353 on both ends.
        if (sourcePort == kDnsPort || (sourcePort == kMulticastDnsPort && destinationPort == kMulticastDnsPort))
            keep(payload);
    } else if (protocol == IPPROTO_TCP && sourcePort == kDnsPort) {
        while (payload.size() >= 2) {
            // Big-endian length prefix: 0x00 0x1D announces a 29-byte message followed by the next
            // prefix.
            const std::size_t length = std::size_t{payload[0]} << 8 | payload[1];
            // A message cut at the segment's end stops the loop; anything after it is not read.
            if (payload.size() - 2 < length)
                break;
            keep(payload.subspan(2, length));
            payload = payload.subspan(2 + length);
        }
    }
    return replies;
}

}  // namespace trawlet
