/*
 * Answers a session's nl80211 requests with netlink bytes built here. A family lookup gets kFamily
 * and the name nl80211, and an interface dump gets the payloads AddInterface stored. A scan
 * trigger records its ifindex and is acknowledged or refused with triggerError, and a scan-results
 * dump serves the front queued ScanDump. Every reply goes through Message, which echoes the
 * request's sequence number and port id. Dumps are packed by DumpDatagrams into datagrams of at
 * most kDatagramSize bytes, though a single larger message takes a datagram alone.
 * BssResult::Payload and WithBssid build and alter the scan-result payloads that tests queue.
 */
#include "RecordedKernel.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trawlet::test {

namespace {

constexpr std::size_t kDatagramSize = 4096;  // what the kernel fills before it sends

// Rounds up to netlink's 4-byte alignment: 5 gives 8, 8 stays 8 and 0 stays 0.
std::size_t Aligned(std::size_t size)
{
    return (size + 3) & ~std::size_t(3);
}

// Appends one attribute: a 16-bit length counting the 4-byte header and the data but not the
// padding, the type, then the data padded to 4 bytes. For example, 5 bytes of data give a length
// of 9 and append 12 bytes. Length and type are copied in host byte order, as netlink carries
// them.
void PutAttribute(std::vector<std::uint8_t>& out, std::uint16_t type, const void* data, std::size_t size)
{
    const auto length = static_cast<std::uint16_t>(4 + size);
    const std::size_t at = out.size();
    // resize zero-fills, so the padding bytes are 0.
    out.resize(at + Aligned(length));
    std::memcpy(out.data() + at, &length, 2);
    std::memcpy(out.data() + at + 2, &type, 2);
    // An empty attribute copies nothing, so data is not read when size is 0.
    if (size > 0)
        std::memcpy(out.data() + at + 4, data, size);
}

// Writes the value's raw bytes with a width taken from T, which is why callers name it, as in
// PutNumber<std::uint16_t>, to get a 2-byte attribute rather than an int's 4.
template <typename T>
void PutNumber(std::vector<std::uint8_t>& out, std::uint16_t type, T value)
{
    PutAttribute(out, type, &value, sizeof value);
}

// Starts a generic netlink payload with the command, version 1 and a zero reserved field;
// attributes are appended after it.
std::vector<std::uint8_t> GenericHeader(std::uint8_t command)
{
    const genlmsghdr header{command, 1, 0};
    std::vector<std::uint8_t> out(sizeof header);
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

// The header's length counts the unpadded payload while the returned buffer is padded to 4 bytes
// with zeros. Sequence number and port id come from the request so the session can match the reply
// to what it sent.
std::vector<std::uint8_t> Message(std::uint16_t type, std::uint16_t flags, const nlmsghdr& request,
                                  std::span<const std::uint8_t> payload)
{
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + payload.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = request.nlmsg_seq;
    header.nlmsg_pid = request.nlmsg_pid;
    std::vector<std::uint8_t> out(NLMSG_HDRLEN + Aligned(payload.size()));
    std::memcpy(out.data(), &header, sizeof header);
    std::copy(payload.begin(), payload.end(), out.begin() + NLMSG_HDRLEN);
    return out;
}

// An acknowledgement (error 0) or a refusal, quoting the request's header.
std::vector<std::uint8_t> ErrorMessage(const nlmsghdr& request, int error)
{
    nlmsgerr body{};
    // nlmsgerr carries the error negated, so EPERM goes out as -EPERM and 0 stays an
    // acknowledgement.
    body.error = -error;
    body.msg = request;
    std::vector<std::uint8_t> payload(sizeof body);
    std::memcpy(payload.data(), &body, sizeof body);
    return Message(NLMSG_ERROR, 0, request, payload);
}

// The messages of one dump, packed into datagrams, the done message last. An
// interrupted dump is flagged the way the kernel notices a change: from the
// second datagram on, and always on the done message.
std::vector<std::vector<std::uint8_t>> DumpDatagrams(const nlmsghdr& request,
                                                     const std::vector<std::vector<std::uint8_t>>& payloads,
                                                     bool interrupted)
{
    // Starts with one empty datagram so the first message always has a place to go.
    std::vector<std::vector<std::uint8_t>> datagrams(1);
    auto add = [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
        const std::size_t size = NLMSG_HDRLEN + Aligned(payload.size());
        // A new datagram opens only when the current one already holds something and this message
        // would take it past 4096 bytes. For example, 4000 bytes held plus a 132-byte message
        // makes 4132, so the message starts the next datagram.
        if (!datagrams.back().empty() && datagrams.back().size() + size > kDatagramSize)
            datagrams.emplace_back();
        // In the first datagram only the done message is flagged, so a dump that fits in one
        // datagram is flagged just once.
        const bool flagged = interrupted && (datagrams.size() > 1 || type == NLMSG_DONE);
        const auto flags = static_cast<std::uint16_t>(NLM_F_MULTI | (flagged ? NLM_F_DUMP_INTR : 0));
        const auto message = Message(type, flags, request, payload);
        datagrams.back().insert(datagrams.back().end(), message.begin(), message.end());
    };
    for (const auto& payload : payloads)
        add(RecordedKernel::kFamily, payload);
    // The done message carries a zero int, the status the kernel puts there for a dump that
    // succeeded.
    const std::uint8_t done[4] = {};
    add(NLMSG_DONE, done);
    return datagrams;
}

}  // namespace

// Each call adds one more message to every later interface dump: the index, the name with its
// terminating NUL, wiphy 0 and the type.
void RecordedKernel::AddInterface(std::uint32_t ifindex, const std::string& name, std::uint32_t type)
{
    auto payload = GenericHeader(NL80211_CMD_NEW_INTERFACE);
    PutNumber<std::uint32_t>(payload, NL80211_ATTR_IFINDEX, ifindex);
    PutAttribute(payload, NL80211_ATTR_IFNAME, name.c_str(), name.size() + 1);
    PutNumber<std::uint32_t>(payload, NL80211_ATTR_WIPHY, 0);
    PutNumber<std::uint32_t>(payload, NL80211_ATTR_IFTYPE, type);
    interfaces.push_back(std::move(payload));
}

Nl80211Peer RecordedKernel::Peer()
{
    // Every request the session sends runs through Answer, so queued dumps are consumed and
    // triggers recorded as the session works.
    return [this](std::span<const std::uint8_t> request) { return Answer(request); };
}

std::vector<std::vector<std::uint8_t>> RecordedKernel::Answer(std::span<const std::uint8_t> bytes)
{
    nlmsghdr request{};
    // A request too short to hold both headers gets no reply at all.
    if (bytes.size() < NLMSG_HDRLEN + GENL_HDRLEN)
        return {};
    std::memcpy(&request, bytes.data(), sizeof request);
    genlmsghdr generic{};
    std::memcpy(&generic, bytes.data() + NLMSG_HDRLEN, sizeof generic);

    // The lookup is answered for any family name asked, always with kFamily and the name nl80211.
    if (request.nlmsg_type == GENL_ID_CTRL && generic.cmd == CTRL_CMD_GETFAMILY) {
        auto payload = GenericHeader(CTRL_CMD_NEWFAMILY);
        PutNumber<std::uint16_t>(payload, CTRL_ATTR_FAMILY_ID, kFamily);
        PutAttribute(payload, CTRL_ATTR_FAMILY_NAME, "nl80211", 8);
        return {Message(GENL_ID_CTRL, 0, request, payload)};
    }
    // Requests addressed to any other family are refused with ENOENT.
    if (request.nlmsg_type != kFamily)
        return {ErrorMessage(request, ENOENT)};

    switch (generic.cmd) {
    case NL80211_CMD_GET_INTERFACE: return DumpDatagrams(request, interfaces, false);
    case NL80211_CMD_TRIGGER_SCAN: {
        // The interface index is the first attribute the session puts.
        std::uint32_t ifindex = 0;
        // The index sits 4 bytes past the generic header, after the first attribute's length and
        // type; a request too short for that records 0.
        if (bytes.size() >= NLMSG_HDRLEN + GENL_HDRLEN + 8)
            std::memcpy(&ifindex, bytes.data() + NLMSG_HDRLEN + GENL_HDRLEN + 4, 4);
        // Every trigger is recorded, whether refused or not, so tests can count them.
        triggers.push_back(ifindex);
        // With triggerError at 0 the trigger is acknowledged; after RefuseTriggers(EBUSY) it is
        // refused with EBUSY.
        return {ErrorMessage(request, triggerError)};
    }
    case NL80211_CMD_GET_SCAN: {
        // Counted even with nothing queued, in which case the reply is a dump holding only the
        // done message.
        ++dumpsServed;
        if (dumps.empty())
            return DumpDatagrams(request, {}, false);
        // A copy, because the erase below would leave a reference dangling.
        const ScanDump dump = dumps.front();
        // Only the last queued dump stays, so with A and B queued the requests get A, then B, then
        // B again every time.
        if (dumps.size() > 1)
            dumps.erase(dumps.begin());
        return DumpDatagrams(request, dump.results, dump.interrupted);
    }
    default: return {ErrorMessage(request, EOPNOTSUPP)};
    }
}

// Builds one NEW_SCAN_RESULTS payload with interface index 3, the index the tests give
// AddInterface. It nests a BSS attribute holding the address, frequency, a beacon interval of 100,
// capability, signal in mBm and the element list.
std::vector<std::uint8_t> BssResult::Payload() const
{
    std::vector<std::uint8_t> bss;
    PutAttribute(bss, NL80211_BSS_BSSID, bssid.data(), bssid.size());
    PutNumber<std::uint32_t>(bss, NL80211_BSS_FREQUENCY, frequencyMhz);
    PutNumber<std::uint16_t>(bss, NL80211_BSS_BEACON_INTERVAL, 100);
    PutNumber<std::uint16_t>(bss, NL80211_BSS_CAPABILITY, capability);
    PutNumber<std::int32_t>(bss, NL80211_BSS_SIGNAL_MBM, signalMbm);
    // The element list opens with the SSID element; for the SSID "one" it begins 0, 3, 'o', 'n',
    // 'e', and moreElements follow.
    std::vector<std::uint8_t> elements{0, static_cast<std::uint8_t>(ssid.size())};
    elements.insert(elements.end(), ssid.begin(), ssid.end());
    elements.insert(elements.end(), moreElements.begin(), moreElements.end());
    PutAttribute(bss, NL80211_BSS_INFORMATION_ELEMENTS, elements.data(), elements.size());

    auto payload = GenericHeader(NL80211_CMD_NEW_SCAN_RESULTS);
    PutNumber<std::uint32_t>(payload, NL80211_ATTR_IFINDEX, 3);
    // NLA_F_NESTED marks the BSS attribute as holding attributes of its own.
    PutAttribute(payload, NL80211_ATTR_BSS | NLA_F_NESTED, bss.data(), bss.size());
    return payload;
}

// Works on its own copy of the payload. The outer walk starts past the generic header and looks
// for NL80211_ATTR_BSS. The inner walk overwrites NL80211_BSS_BSSID only when it holds exactly 6
// bytes, and a payload with neither comes back unchanged.
std::vector<std::uint8_t> WithBssid(std::vector<std::uint8_t> payload, const std::array<std::uint8_t, 6>& bssid)
{
    // Walks attributes from at to end, calling visit on each (type without flags, start, length).
    auto walk = [&payload](std::size_t at, std::size_t end, auto&& visit) {
        while (at + 4 <= end) {
            std::uint16_t length = 0;
            std::uint16_t type = 0;
            std::memcpy(&length, payload.data() + at, 2);
            std::memcpy(&type, payload.data() + at + 2, 2);
            // A length below the header size or running past the end stops that walk and leaves
            // the rest untouched.
            if (length < 4 || at + length > end)
                return;
            // Flags such as NLA_F_NESTED are masked off so the nested BSS attribute compares equal
            // to NL80211_ATTR_BSS.
            visit(static_cast<std::uint16_t>(type & NLA_TYPE_MASK), at + 4, std::size_t(length) - 4);
            at += Aligned(length);
        }
    };
    walk(GENL_HDRLEN, payload.size(), [&](std::uint16_t type, std::size_t start, std::size_t length) {
        if (type != NL80211_ATTR_BSS)
            return;
        walk(start, start + length, [&](std::uint16_t inner, std::size_t at, std::size_t size) {
            if (inner == NL80211_BSS_BSSID && size == bssid.size())
                std::copy(bssid.begin(), bssid.end(), payload.begin() + static_cast<std::ptrdiff_t>(at));
        });
    });
    return payload;
}

}  // namespace trawlet::test
