// Arbitrary files through the capture file reader, handed over in pieces of
// a size the input's first byte sets (as a pipe or a slow disk would), and
// each IPv4 packet it gives through the intake and the store as File > Open
// does. A length the reader trusts without checking shows as a read out of
// bounds or a trap on the invariants below.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/ReceivedDatagram.h"
#include "packets/CaptureFileReader.h"
#include "packets/PacketIntake.h"
#include "packets/PacketStore.h"

using namespace trawlet;

namespace {

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets how short the source's reads fall.
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::uint8_t* file = data + 1;
    const std::size_t fileSize = size - 1;
    std::size_t at = 0;
    const CaptureFileSource source = [&](std::uint8_t* into, std::size_t wanted) {
        const std::size_t n = std::min({wanted, piece, fileSize - at});
        std::memcpy(into, file + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    PacketIntake intake;
    PacketStore store;
    std::uint64_t given = 0;
    const CaptureFileOutcome outcome = ReadCapture(source, [&](const CaptureFilePacket& packet) {
        Check(packet.ipVersion == 4 || packet.ipVersion == 6);
        Check(packet.originalLength >= packet.datagram.size());
        Check(packet.timestampNs >= 0);
        // Exactly the bytes the packet has, so the intake reads nothing past them.
        std::vector<std::uint8_t> copy(packet.datagram.begin(), packet.datagram.end());
        ++given;
        if (packet.ipVersion == 4) {
            ReceivedDatagram datagram = ReceivedDatagram::Of(
                copy, static_cast<std::int32_t>(std::min<std::uint32_t>(packet.originalLength, INT32_MAX)));
            datagram.timestampNs = packet.timestampNs;
            intake.Take(datagram, store);
        }
        return true;
    });
    Check(outcome.packets == given);
    Check(outcome.error.empty() || outcome.errorOffset <= fileSize);
    Check(store.Count() <= static_cast<std::int32_t>(PacketStore::kLimit));
    (void)CaptureFileProblem("fuzzed", outcome);
    return 0;
}
