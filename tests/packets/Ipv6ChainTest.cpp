/*
 * Tests WalkIpv6Chain, which follows an IPv6 datagram's next-header values through its extension
 * headers to where the walk ends. ExpectChain compares the end reached, the protocol value, the
 * transport offset and the datagram length the walk settled on. It also compares each listed
 * extension's type, offset, length and fragment fields. Tables cover valid and broken chains.
 * Further tests cut one chain at every byte, try every payload length field, and check that a
 * chain longer than the list still counts every header.
 */
#include "packets/Ipv6Chain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Ipv6DatagramBuilder.h"

namespace trawlet {
namespace {

using testing::Ipv6DatagramBuilder;
using End = Ipv6ChainEnd;

// One extension header expected in the chain, where type is the next-header value that introduced
// it. The fragment fields are checked for every header and default to 0 for the others.
struct Met {
    std::uint8_t type;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint16_t fragmentOffset = 0;
    std::uint8_t moreFragments = 0;
};

struct ChainCase {
    std::string name;
    std::vector<std::uint8_t> datagram;
    End end;
    std::uint8_t protocol;
    std::uint32_t transportOffset;
    std::uint32_t datagramLength;
    std::vector<Met> met;
};

void ExpectChain(const ChainCase& c)
{
    SCOPED_TRACE(c.name);
    const Ipv6Chain chain = WalkIpv6Chain(c.datagram);
    // The enum is compared as an int so that failures print numbers.
    EXPECT_EQ(static_cast<int>(chain.end), static_cast<int>(c.end));
    EXPECT_EQ(chain.protocol, c.protocol);
    EXPECT_EQ(chain.transportOffset, c.transportOffset);
    EXPECT_EQ(chain.datagramLength, c.datagramLength);
    // The count is asserted first so the loop never indexes past the extensions the walk recorded.
    ASSERT_EQ(chain.extensionCount, c.met.size());
    for (std::size_t i = 0; i < c.met.size(); ++i) {
        SCOPED_TRACE("extension " + std::to_string(i));
        const Ipv6Extension& e = chain.extensions[i];
        EXPECT_EQ(e.type, c.met[i].type);
        EXPECT_EQ(e.offset, c.met[i].offset);
        EXPECT_EQ(e.length, c.met[i].length);
        EXPECT_EQ(e.fragmentOffset, c.met[i].fragmentOffset);
        EXPECT_EQ(e.moreFragments, c.met[i].moreFragments);
    }
}

TEST(Ipv6Chain, ValidChainsTable)
{
    const std::vector<std::uint8_t> data = {'h', 'e', 'l', 'l', 'o'};
    // Lengths follow from the offsets. In the three-header row, 40, 56 and 80 give 16, 24 and 8
    // bytes, and UDP at 88 plus 8 bytes makes 96. Authentication(4) is (4 + 2) * 4 = 24 bytes and
    // Authentication(1) is 12. A non-zero fragment offset ends the walk at NonFirstFragment, with
    // the next header's value and its offset, while offset 0 walks on. ESP (50), No Next Header
    // (59) and ICMPv6 (58) each end the walk at their own header with nothing listed for it.
    const ChainCase table[] = {
        {"bare TCP", Ipv6DatagramBuilder().Tcp(1, 2).Build(), End::Tcp, 6, 40, 60, {}},
        {"bare UDP", Ipv6DatagramBuilder().Udp(1, 2).Bytes({1, 2}).Build(), End::Udp, 17, 40, 50, {}},
        {"Hop-by-Hop", Ipv6DatagramBuilder().Extension(0).Tcp(1, 2).Build(), End::Tcp, 6, 48, 68, {{0, 40, 8}}},
        {"Hop-by-Hop, Routing, Destination Options",
         Ipv6DatagramBuilder().Extension(0, 1).Extension(43, 2).Extension(60).Udp(53, 53).Build(),
         End::Udp,
         17,
         88,
         96,
         {{0, 40, 16}, {43, 56, 24}, {60, 80, 8}}},
        {"first fragment goes on to its transport header",
         Ipv6DatagramBuilder().Fragment(0, true).Udp(1, 2).Build(),
         End::Udp,
         17,
         48,
         56,
         {{44, 40, 8, 0, 1}}},
        {"atomic fragment",
         Ipv6DatagramBuilder().Extension(0).Fragment(0, false).Tcp(1, 2).Build(),
         End::Tcp,
         6,
         56,
         76,
         {{0, 40, 8}, {44, 48, 8, 0, 0}}},
        {"non-first fragment stops at its fragment header",
         Ipv6DatagramBuilder().Extension(60).Fragment(185, true).Raw(6, {1, 2, 3, 4, 5, 6}).Build(),
         End::NonFirstFragment,
         6,
         56,
         62,
         {{60, 40, 8}, {44, 48, 8, 185, 1}}},
        {"last fragment, largest offset",
         Ipv6DatagramBuilder().Fragment(0x1FFF, false).Raw(17, {9}).Build(),
         End::NonFirstFragment,
         17,
         48,
         49,
         {{44, 40, 8, 0x1FFF, 0}}},
        {"Authentication counts in 4-byte words plus 2",
         Ipv6DatagramBuilder().Authentication(4).Tcp(1, 2).Build(),
         End::Tcp,
         6,
         64,
         84,
         {{51, 40, 24}}},
        {"Authentication of odd words",
         Ipv6DatagramBuilder().Authentication(1).Udp(1, 2).Build(),
         End::Udp,
         17,
         52,
         60,
         {{51, 40, 12}}},
        {"ESP after Hop-by-Hop and Authentication",
         Ipv6DatagramBuilder().Extension(0).Authentication(4).Raw(50, {0, 0, 1, 0, 0, 0, 0, 7, 0xEE, 0xEE}).Build(),
         End::Esp,
         50,
         72,
         82,
         {{0, 40, 8}, {51, 48, 24}}},
        {"ESP at once", Ipv6DatagramBuilder().Raw(50, {0, 0, 1, 0, 0, 0, 0, 7}).Build(), End::Esp, 50, 40, 48, {}},
        {"No Next Header with bytes behind it",
         Ipv6DatagramBuilder().Extension(60).Bytes({1, 2, 3}).Build(),
         End::NoNextHeader,
         59,
         48,
         51,
         {{60, 40, 8}}},
        {"no payload at all", Ipv6DatagramBuilder().Build(), End::NoNextHeader, 59, 40, 40, {}},
        {"unknown next header", Ipv6DatagramBuilder().Raw(99, {1, 2, 3}).Build(), End::UnknownHeader, 99, 40, 43, {}},
        {"ICMPv6 is not walked into",
         Ipv6DatagramBuilder().Extension(0).Raw(58, {128, 0, 0, 0}).Build(),
         End::UnknownHeader,
         58,
         48,
         52,
         {{0, 40, 8}}},
        {"unknown header with nothing after it",
         Ipv6DatagramBuilder().Raw(135, {}).Build(),
         End::UnknownHeader,
         135,
         40,
         40,
         {}},
        {"TCP named but cut short is still TCP",
         Ipv6DatagramBuilder().Raw(6, {0, 80}).Build(),
         End::Tcp,
         6,
         40,
         42,
         {}},
    };
    for (const ChainCase& c : table)
        ExpectChain(c);
}

TEST(Ipv6Chain, BrokenChainsTable)
{
    // Kept as a builder so that each row can choose its own payload length field.
    const auto udp = Ipv6DatagramBuilder().Extension(0).Udp(1, 2);
    std::vector<std::uint8_t> padded = udp.Build();
    // Six zero bytes beyond what the payload length field covers.
    padded.insert(padded.end(), {0, 0, 0, 0, 0, 0});
    // Cut reports the value that named the header it could not read whole, and that header's start
    // as transportOffset; under 40 bytes it reports 0 and the captured size. Hop-by-Hop's length
    // byte 4 asks for (4 + 1) * 8 = 40 bytes where 10 remain. Payload length 6 ends at 46, inside
    // the Hop-by-Hop header that ends at 48. 12 ends at 52, inside UDP, yet the end is still Udp.
    // 4000 is clipped to the 56 captured, and 0 leaves the captured size.
    const ChainCase table[] = {
        {"shorter than the fixed header", std::vector<std::uint8_t>(39, 0x60), End::Cut, 0, 39, 39, {}},
        {"empty", {}, End::Cut, 0, 0, 0, {}},
        {"Hop-by-Hop claims more than there is",
         Ipv6DatagramBuilder().Raw(0, {17, 4, 0, 0, 0, 0, 0, 0, 1, 2}).Build(),
         End::Cut,
         0,
         40,
         50,
         {}},
        {"one byte of a Routing header", Ipv6DatagramBuilder().Raw(43, {6}).Build(), End::Cut, 43, 40, 41, {}},
        {"half a Fragment header", Ipv6DatagramBuilder().Raw(44, {6, 0, 0, 8}).Build(), End::Cut, 44, 40, 44, {}},
        {"Authentication longer than the datagram",
         Ipv6DatagramBuilder().Extension(60).Raw(51, {6, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Build(),
         End::Cut,
         51,
         48,
         60,
         {{60, 40, 8}}},
        {"payload length says less than the chain", udp.BuildWithPayloadLength(6), End::Cut, 0, 40, 46, {}},
        {"payload length ends inside the UDP header",
         udp.BuildWithPayloadLength(12),
         End::Udp,
         17,
         48,
         52,
         {{0, 40, 8}}},
        {"payload length says more than was captured",
         udp.BuildWithPayloadLength(4000),
         End::Udp,
         17,
         48,
         56,
         {{0, 40, 8}}},
        {"payload length 0 leaves the captured size",
         udp.BuildWithPayloadLength(0),
         End::Udp,
         17,
         48,
         56,
         {{0, 40, 8}}},
        {"padding behind the datagram is not its bytes", padded, End::Udp, 17, 48, 56, {{0, 40, 8}}},
    };
    for (const ChainCase& c : table)
        ExpectChain(c);
}

// Forty headers are more than the kListed the chain lists. extensionCount still counts all 40, and
// the last listed entry sits at 40 + (kListed - 1) * 8.
TEST(Ipv6Chain, ListsTheFirstHeadersOfALongChain)
{
    Ipv6DatagramBuilder builder;
    for (int i = 0; i < 40; ++i)
        builder.Extension(60);
    const Ipv6Chain chain = WalkIpv6Chain(builder.Tcp(1, 2).Build());
    EXPECT_EQ(chain.end, End::Tcp);
    EXPECT_EQ(chain.extensionCount, 40U);
    EXPECT_EQ(chain.transportOffset, 40U + 40 * 8);
    EXPECT_EQ(chain.extensions[Ipv6Chain::kListed - 1].offset, 40U + (Ipv6Chain::kListed - 1) * 8);
}

// Every header seen whole is read, the first one cut stops the walk, and
// nothing is read past the bytes given: each cut copy is a buffer of its own
// length, so a sanitizer sees any stray read.
TEST(Ipv6Chain, ChainCutAtEveryByte)
{
    const std::vector<std::uint8_t> whole = Ipv6DatagramBuilder()
                                                .Extension(0, 1)
                                                .Extension(43)
                                                .Fragment(0, true)
                                                .Authentication(3)
                                                .Extension(60, 2)
                                                .Tcp(1, 2)
                                                .Bytes({1, 2, 3})
                                                .Build();
    const Ipv6Chain full = WalkIpv6Chain(whole);
    ASSERT_EQ(full.end, End::Tcp);
    // The uncut chain must give five extensions and end at Tcp, or the per-byte checks below mean
    // nothing.
    ASSERT_EQ(full.extensionCount, 5U);

    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE("cut at " + std::to_string(size));
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const Ipv6Chain chain = WalkIpv6Chain(cut);
        EXPECT_EQ(chain.datagramLength, size);
        ASSERT_LE(chain.transportOffset, chain.datagramLength);
        if (size < 40) {
            EXPECT_EQ(chain.end, End::Cut);
            continue;
        }
        std::uint32_t wholeHeaders = 0;
        // wholeHeaders counts the extensions that end at or before the cut. The walk must list
        // exactly these, at the same offsets.
        while (wholeHeaders < full.extensionCount &&
               full.extensions[wholeHeaders].offset + full.extensions[wholeHeaders].length <= size)
            ++wholeHeaders;
        ASSERT_EQ(chain.extensionCount, wholeHeaders);
        for (std::uint32_t i = 0; i < wholeHeaders; ++i)
            EXPECT_EQ(chain.extensions[i].offset, full.extensions[i].offset);
        // Once the cut reaches the transport offset, the walk ends at Tcp even though the TCP
        // header itself is cut.
        if (size >= full.transportOffset) {
            EXPECT_EQ(chain.end, End::Tcp);
            EXPECT_EQ(chain.transportOffset, full.transportOffset);
        } else {
            EXPECT_EQ(chain.end, End::Cut);
            // The expected protocol is read from the bytes. If no extension is whole, it is byte 6
            // of the fixed header; otherwise it is the first byte of the last whole extension,
            // where that extension's next header is stored.
            EXPECT_EQ(chain.protocol, whole[wholeHeaders == 0 ? 6 : full.extensions[wholeHeaders - 1].offset]);
        }
    }
}

// The same chain under every payload length: the walk ends where the field
// (or the capture) says, however it lies.
TEST(Ipv6Chain, EveryPayloadLength)
{
    // The fixed header, 8 bytes of Hop-by-Hop and Authentication(2) of (2 + 2) * 4 = 16 bytes put
    // UDP at 64. Its 8 bytes and 2 data bytes make 74 captured.
    const Ipv6DatagramBuilder builder = Ipv6DatagramBuilder().Extension(0).Authentication(2).Udp(1, 2).Bytes({7, 7});
    const std::size_t captured = builder.Size();
    for (std::size_t payloadLength = 0; payloadLength <= captured + 8; ++payloadLength) {
        SCOPED_TRACE("payload length " + std::to_string(payloadLength));
        const Ipv6Chain chain = WalkIpv6Chain(builder.BuildWithPayloadLength(payloadLength));
        // A payload length of 0 means the capture's size. Otherwise the length is 40 plus the
        // field, never past what was captured: 30 gives 70, and 50 gives 74.
        const std::size_t expected = payloadLength == 0 ? captured : std::min(captured, 40 + payloadLength);
        EXPECT_EQ(chain.datagramLength, expected);
        EXPECT_LE(chain.transportOffset, chain.datagramLength);
        // The walk reaches Udp whenever the settled length covers the transport offset of 64, even
        // when the UDP header is cut.
        EXPECT_EQ(chain.end, expected >= 64 ? End::Udp : End::Cut);
        // BytesAfterHeaders must equal datagramLength less transportOffset for every length tried.
        EXPECT_EQ(chain.BytesAfterHeaders(), chain.datagramLength - chain.transportOffset);
    }
}

}  // namespace
}  // namespace trawlet
