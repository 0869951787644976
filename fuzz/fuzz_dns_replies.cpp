// Arbitrary payloads as DNS replies over each transport, through the reader
// and into the peer names. The payload is exactly as long as the input, so
// any read past it is caught; a name pointer loop would hang the run.

#include <netinet/in.h>

#include <cstdint>
#include <span>
#include <vector>

#include "programs/DnsMessageReader.h"
#include "programs/PeerNames.h"

using namespace trawlet;

namespace {

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// A name of at most 255 wire bytes: at most 253 characters, each written
// as at most four (an escape).
void CheckName(const std::string& name)
{
    Check(name.size() <= 4 * 253);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<std::uint8_t> payload(data + 1, data + size);
    struct Transport {
        std::uint8_t protocol;
        std::uint16_t source, destination;
    };
    const Transport transports[] = {
        {IPPROTO_UDP, 53, 40000}, {IPPROTO_UDP, 5353, 5353}, {IPPROTO_TCP, 53, 40000}, {IPPROTO_UDP, 40000, 53}};
    const Transport& transport = transports[data[0] % 4];

    const auto replies = ReadDnsReplies(transport.protocol, transport.source, transport.destination, payload);
    if (transport.destination == 53)
        Check(replies.empty());
    PeerNames names(8);
    for (const auto& reply : replies) {
        Check(reply.response);
        for (const auto& question : reply.questions)
            CheckName(question);
        for (const auto& record : reply.records) {
            Check(record.type == kDnsTypeA || record.type == kDnsTypeAaaa || record.type == kDnsTypeCname);
            CheckName(record.name);
            CheckName(record.target);
        }
        names.Learn(reply);
        // Every address the reply gives is named now, unless the bound let
        // it go again or the answer was a failure.
        std::size_t addresses = 0;
        for (const auto& record : reply.records)
            addresses += record.type != kDnsTypeCname;
        if (reply.responseCode == 0 && addresses > 0 && addresses <= 8) {
            for (const auto& record : reply.records) {
                // The root name names nothing.
                if (record.type == kDnsTypeCname || record.name.empty())
                    continue;
                PeerAddress address;
                address.ipv6 = record.type == kDnsTypeAaaa;
                address.bytes = record.address;
                const auto name = names.NameOf(address);
                Check(name && !name->empty());
            }
        }
    }
    Check(names.All().size() <= 8);
    return 0;
}
