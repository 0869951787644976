// Arbitrary bytes through the IPv6 chain walk and header decoder, and the same
// bytes as text through the address and rule readers. The datagram buffer is
// exactly as long as the input, so any read past it is caught.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "filters/Ipv6Rule.h"
#include "packets/Ipv6Chain.h"
#include "packets/Ipv6HeaderInfo.h"

using namespace trawlet;

namespace {

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// The headers listed follow one another from the fixed header on, lie within
// the datagram and end where the unread bytes start.
void CheckChain(const Ipv6Chain& chain, std::size_t size)
{
    Check(chain.datagramLength <= size);
    Check(chain.transportOffset <= chain.datagramLength);
    if (size < static_cast<std::size_t>(kIpv6HeaderSize)) {
        Check(chain.end == Ipv6ChainEnd::Cut && chain.extensionCount == 0);
        return;
    }
    std::uint32_t next = kIpv6HeaderSize;
    const std::uint32_t listed = std::min<std::uint32_t>(chain.extensionCount, Ipv6Chain::kListed);
    for (std::uint32_t i = 0; i < listed; ++i) {
        const Ipv6Extension& e = chain.extensions[i];
        Check(e.offset == next && e.length >= 8 && e.offset + e.length <= chain.datagramLength);
        Check(e.type == ipv6::kFragment || (e.fragmentOffset == 0 && e.moreFragments == 0));
        next = e.offset + e.length;
    }
    Check(chain.transportOffset >= next);
    // When every header is listed, the last one is the last read.
    if (chain.extensionCount <= Ipv6Chain::kListed) {
        Check(chain.transportOffset == next);
        if (chain.end == Ipv6ChainEnd::NonFirstFragment)
            Check(listed > 0 && chain.extensions[listed - 1].type == ipv6::kFragment &&
                  chain.extensions[listed - 1].fragmentOffset != 0);
    }
    if (chain.ReachedTransport())
        Check(chain.protocol == (chain.end == Ipv6ChainEnd::Tcp ? ipv6::kTcp : ipv6::kUdp));
}

std::string Text(const std::uint8_t* address)
{
    char text[kIpv6AddressTextSize + 8];
    std::memset(text, 0x7F, sizeof text);
    FormatIpv6Address(address, text);
    const std::size_t length = strnlen(text, sizeof text);
    Check(length < kIpv6AddressTextSize);
    return {text, length};
}

// Any 16 bytes read back from their text; any text that reads as a rule
// reads back from its canonical text as the same rule, which holds its own
// address.
void CheckTexts(const std::uint8_t* data, std::size_t size)
{
    if (size >= 16) {
        Ipv6AddressBytes back{};
        Check(ParseIpv6Address(Text(data), back) && std::memcmp(back.data(), data, 16) == 0);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Ipv6AddressBytes address{};
    if (ParseIpv6Address(text, address)) {
        Ipv6AddressBytes again{};
        Check(ParseIpv6Address(Text(address.data()), again) && again == address);
    }
    Ipv6Prefix prefix;
    if (ParseIpv6Prefix(text, prefix)) {
        Check(prefix.length <= 128);
        const std::string canonical = CanonicalIpv6Prefix(prefix);
        Ipv6Prefix again;
        Check(ParseIpv6Prefix(canonical, again) && again.address == prefix.address && again.length == prefix.length);
        Check(CanonicalIpv6Prefix(again) == canonical);
        Check(Ipv6PrefixMatches(prefix, prefix.address));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> datagram(data, data + size);
    CheckChain(WalkIpv6Chain(datagram), size);
    if (size >= static_cast<std::size_t>(kIpv6HeaderSize)) {
        const Ipv6HeaderInfo ip = DecodeIpv6Header(datagram.data());
        Check(ip.dscp < 64 && ip.ecn < 4 && ip.flowLabel < (1U << 20));
    }
    CheckTexts(data, size);
    return 0;
}
