/*
 * Checks that ReadDnsMessage reads questions and A, AAAA and CNAME records, follows compressed
 * names, refuses any malformed message whole, and escapes odd label bytes. It also checks that
 * ReadDnsReplies picks replies by protocol and ports. PeerNames then maps a learned address to the
 * name that was asked for, following CNAME chains, within a size bound. Messages are built by
 * DnsBuilder, whose header takes 12 bytes, so the first name starts at offset 12.
 */
#include "programs/DnsMessageReader.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include "DnsBuilder.h"
#include "programs/PeerNames.h"

namespace trawlet {
namespace {

using testing::DnsBuilder;

// Header flag words for a reply and a query, passed as DnsBuilder's first argument.
constexpr std::uint16_t kReply = 0x8180;
constexpr std::uint16_t kQuery = 0x0100;

// www.example.com -> CNAME edge.cdn.example -> CNAME e1.cdn.example -> A 1.2.3.4,
// every later name compressed against earlier ones.
std::vector<std::uint8_t> CnameChain()
{
    DnsBuilder b(kReply, 1, 3);
    // The header is 12 bytes, so the question name starts at offset 12.
    const auto question = static_cast<int>(b.Offset());
    b.Name("www.example.com").Question();
    // The data is 11 bytes: the "edge" label (5), the "cdn" label (4) and a 2-byte pointer. The
    // pointer at question + 4 skips the 4-byte "www" label to reach "example.com".
    b.Pointer(static_cast<std::uint16_t>(question)).RecordHeader(kDnsTypeCname, 11);
    const auto edge = static_cast<int>(b.Offset());
    b.Name("edge.cdn", question + 4);  // edge.cdn.example.com
    // The data is 5 bytes: the "e1" label (3) plus a pointer. The pointer at edge + 5 skips the
    // "edge" label to reach "cdn.example.com".
    b.Pointer(static_cast<std::uint16_t>(edge)).RecordHeader(kDnsTypeCname, 5);
    const auto e1 = static_cast<int>(b.Offset());
    b.Name("e1", edge + 5);  // e1.cdn.example.com
    // The A record's owner name is only a pointer to the second alias.
    b.Pointer(static_cast<std::uint16_t>(e1)).Record(kDnsTypeA, {1, 2, 3, 4});
    return b.Build();
}

TEST(DnsMessageReaderTest, ReadsQuestionsAndAddressAndAliasRecords)
{
    const auto message = ReadDnsMessage(CnameChain());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->response);
    EXPECT_EQ(message->questions, std::vector<std::string>{"www.example.com"});
    ASSERT_EQ(message->records.size(), 3U);
    EXPECT_EQ(message->records[0].target, "edge.cdn.example.com");
    EXPECT_EQ(message->records[1].name, "edge.cdn.example.com");
    EXPECT_EQ(message->records[1].target, "e1.cdn.example.com");
    EXPECT_EQ(message->records[2].name, "e1.cdn.example.com");
    // Checks the last address byte of 1.2.3.4.
    EXPECT_EQ(message->records[2].address[3], 4);
}

// Each message is refused whole; none may read outside its bytes or loop.
TEST(DnsMessageReaderTest, RefusesMalformedMessagesWhole)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // None of these may yield a partial message.
    const Case cases[] = {
        {"shorter than a header", {0x12, 0x34, 0x81, 0x80, 0, 1}},
        {"a question count past the end", DnsBuilder(kReply, 2, 0).Name("a.example").Question().Build()},
        {"a pointer to itself", DnsBuilder(kReply, 1, 0).Pointer(12).Question().Build()},
        {"a pointer forward", DnsBuilder(kReply, 1, 0).Pointer(20).Question().Name("a").Build()},
        {"two pointers that point at each other",
         DnsBuilder(kReply, 2, 0).Name("a", 16).Question().Pointer(12).Question().Build()},
        {"a pointer cut in half", DnsBuilder(kReply, 1, 0).Bytes({0xC0}).Build()},
        {"a label past the end", DnsBuilder(kReply, 1, 0).Bytes({5, 'a', 'b'}).Build()},
        {"an extended label type", DnsBuilder(kReply, 1, 0).Bytes({0x41, 'a', 0}).Question().Build()},
        {"a name longer than 255 bytes",
         [] {
             DnsBuilder b(kReply, 1, 0);
             std::string name;
             // Five 60-byte labels plus "x" take 5 × 61 + 2 + 1 = 308 bytes on the wire.
             for (int i = 0; i < 5; ++i)
                 name += std::string(60, 'a') + ".";
             return b.Name(name + "x").Question().Build();
         }()},
        {"a record whose data runs past the end",
         DnsBuilder(kReply, 0, 1).Name("a").RecordHeader(kDnsTypeA, 4).Bytes({1, 2}).Build()},
        {"an A record of five bytes", DnsBuilder(kReply, 0, 1).Name("a").Record(kDnsTypeA, {1, 2, 3, 4, 5}).Build()},
        {"an AAAA record of four bytes", DnsBuilder(kReply, 0, 1).Name("a").Record(kDnsTypeAaaa, {1, 2, 3, 4}).Build()},
        {"a CNAME whose name ends before its data",
         DnsBuilder(kReply, 0, 1).Name("a").RecordHeader(kDnsTypeCname, 5).Name("b").Bytes({0, 0}).Build()},
        {"a CNAME whose name runs past its data",
         DnsBuilder(kReply, 0, 1).Name("a").RecordHeader(kDnsTypeCname, 2).Name("bcd").Build()},
        {"an answer count past the end", DnsBuilder(kReply, 0, 2).Name("a").Record(kDnsTypeA, {1, 2, 3, 4}).Build()},
    };
    // The streamed `what` names the case that passed.
    for (const auto& c : cases)
        EXPECT_FALSE(ReadDnsMessage(c.bytes)) << c.what;
}

TEST(DnsMessageReaderTest, WritesOddLabelBytesAsZoneFileEscapes)
{
    const auto message =
        ReadDnsMessage(DnsBuilder(kReply, 1, 0).Bytes({4, 'a', '.', 1, '\\', 3, 'B', ' ', 'c', 0}).Question().Build());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->questions[0], "a\\046\\001\\092.B\\032c");
}

TEST(DnsMessageReaderTest, FindsRepliesByTransport)
{
    const auto reply = DnsBuilder(kReply, 0, 1).Name("a").Record(kDnsTypeA, {1, 2, 3, 4}).Build();
    const auto query = DnsBuilder(kQuery, 1, 0).Name("a").Question().Build();
    std::vector<std::uint8_t> stream;
    // Over TCP, each message carries a 2-byte big-endian length. These messages are under 256
    // bytes, so the high byte is 0.
    for (const auto* message : {&reply, &reply}) {
        stream.push_back(0);
        stream.push_back(static_cast<std::uint8_t>(message->size()));
        stream.insert(stream.end(), message->begin(), message->end());
    }
    std::vector<std::uint8_t> cut = stream;
    // Dropping 3 bytes leaves the second message short of its length, so only the first counts.
    cut.resize(stream.size() - 3);
    struct Case {
        const char* what;
        std::uint8_t protocol;
        std::uint16_t source, destination;
        const std::vector<std::uint8_t>* payload;
        std::size_t replies;
    };
    // Over UDP, only replies sent from port 53 count, plus mDNS from 5353 to 5353. Queries and
    // messages going to 53 never count.
    const Case cases[] = {
        {"UDP from 53", IPPROTO_UDP, 53, 40000, &reply, 1},
        {"UDP to 53 (a reply going out from a local server)", IPPROTO_UDP, 40000, 53, &reply, 0},
        {"a query from 53", IPPROTO_UDP, 53, 40000, &query, 0},
        {"mDNS", IPPROTO_UDP, 5353, 5353, &reply, 1},
        {"mDNS to another port", IPPROTO_UDP, 5353, 40000, &reply, 0},
        {"TCP without its length", IPPROTO_TCP, 53, 40000, &reply, 0},
        {"TCP, two messages in one segment", IPPROTO_TCP, 53, 40000, &stream, 2},
        {"TCP, the second message cut", IPPROTO_TCP, 53, 40000, &cut, 1},
        {"TCP to 53", IPPROTO_TCP, 40000, 53, &stream, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadDnsReplies(c.protocol, c.source, c.destination, *c.payload).size(), c.replies) << c.what;
}

TEST(PeerNamesTest, AnAddressIsNamedAsItWasAskedFor)
{
    PeerNames names;
    names.LearnFromPacket(IPPROTO_UDP, 53, 40000, CnameChain());
    EXPECT_EQ(names.NameOf(PeerAddress::Ipv4({1, 2, 3, 4})), "www.example.com");

    // An mDNS announcement has no question: the record's own name.
    names.LearnFromPacket(IPPROTO_UDP, 5353, 5353,
                          DnsBuilder(0x8400, 0, 1).Name("printer.local").Record(kDnsTypeA, {10, 0, 0, 7}).Build());
    EXPECT_EQ(names.NameOf(PeerAddress::Ipv4({10, 0, 0, 7})), "printer.local");

    PeerAddress v6;
    v6.ipv6 = true;
    v6.bytes = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Pointer(12) reuses the question's name. The name keeps the case it was asked in.
    names.LearnFromPacket(IPPROTO_UDP, 53, 40000,
                          DnsBuilder(kReply, 1, 1)
                              .Name("Six.Example")
                              .Question()
                              .Pointer(12)
                              .Record(kDnsTypeAaaa, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                              .Build());
    EXPECT_EQ(names.NameOf(v6), "Six.Example");
    // The same first four bytes as an IPv4 address do not match: the address family is part of the
    // key.
    EXPECT_FALSE(names.NameOf(PeerAddress::Ipv4({0x20, 0x01, 0x0d, 0xb8})));

    // A loop of CNAMEs that never reaches the question ends at the record.
    names.LearnFromPacket(IPPROTO_UDP, 53, 40000,
                          DnsBuilder(kReply, 1, 3)
                              .Name("q.example")
                              .Question()
                              .Name("x.example")
                              .RecordHeader(kDnsTypeCname, 11)
                              .Name("y.example")
                              .Name("y.example")
                              .RecordHeader(kDnsTypeCname, 11)
                              .Name("x.example")
                              .Name("x.example")
                              .Record(kDnsTypeA, {5, 5, 5, 5})
                              .Build());
    EXPECT_EQ(names.NameOf(PeerAddress::Ipv4({5, 5, 5, 5})), "x.example");

    // Not learned: a failed answer.
    names.LearnFromPacket(
        IPPROTO_UDP, 53, 40000,
        DnsBuilder(0x8183, 1, 1).Name("gone.example").Question().Pointer(12).Record(kDnsTypeA, {6, 6, 6, 6}).Build());
    EXPECT_FALSE(names.NameOf(PeerAddress::Ipv4({6, 6, 6, 6})));
}

TEST(PeerNamesTest, KeepsTheNewestNamesWithinItsBound)
{
    // The bound is 2, so learning h1, h2 and h3 drops h1. All() lists the rest oldest first.
    PeerNames names(2);
    for (std::uint8_t n = 1; n <= 3; ++n)
        names.LearnFromPacket(IPPROTO_UDP, 53, 40000,
                              DnsBuilder(kReply, 0, 1)
                                  .Name(std::string(1, 'h').append(std::to_string(n)))
                                  .Record(kDnsTypeA, {10, 0, 0, n})
                                  .Build());
    EXPECT_FALSE(names.NameOf(PeerAddress::Ipv4({10, 0, 0, 1})));
    const auto all = names.All();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].name, "h2");
    EXPECT_EQ(all[1].name, "h3");
    names.Clear();
    EXPECT_TRUE(names.All().empty());
}

}  // namespace
}  // namespace trawlet
