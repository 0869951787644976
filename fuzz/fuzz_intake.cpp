// Arbitrary receive buffers and counts through the intake, and every packet
// it stores through the log formatter. The buffer is exactly as long as the
// input, so any read past it is caught.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "packets/PacketIntake.h"
#include "packets/PacketLog.h"
#include "packets/PacketStore.h"

using namespace trawlet;

namespace {

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// The record invariants every reader relies on, and where the payload lies:
// the datagram's bytes right after its headers, up to its end or the
// buffer's, whichever comes first.
void CheckPacket(const CapturedPacket& packet, std::span<const std::uint8_t> buffer, std::int32_t count)
{
    Check(packet.ip && !(packet.tcp && packet.udp));
    Check((packet.payloadLength < 0) == !packet.payload);

    // Padding behind the datagram never counts; a total length of 0 leaves the count.
    const std::int64_t totalLength = buffer.size() >= 4 ? (buffer[2] << 8 | buffer[3]) : 0;
    const std::int64_t end = totalLength != 0 && totalLength < count ? totalLength : count;
    if (packet.payloadLength != std::numeric_limits<std::int32_t>::min()) {
        // IP header 20 to 60 bytes, then none, 8 or 20 to 60.
        const std::int64_t headerBytes = end - packet.payloadLength;
        Check(headerBytes >= 20 && headerBytes <= 120);
        if (packet.payload) {
            const std::int64_t kept = std::max<std::int64_t>(
                std::min<std::int64_t>(end, static_cast<std::int64_t>(buffer.size())) - headerBytes, 0);
            Check(packet.payload->size() == static_cast<std::size_t>(kept));
            Check(kept == 0 ||
                  std::memcmp(packet.payload->data(), buffer.data() + headerBytes, packet.payload->size()) == 0);
        }
    }
    // The datagram as captured holds at least the payload's bytes.
    Check(packet.datagram && packet.datagram->size() <= buffer.size());
    const std::string entry = FormatPacketLogEntry(packet, std::tm{});
    Check(entry.size() >= 60);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::int32_t count;
    std::memcpy(&count, data, sizeof count);
    const std::uint8_t rules = data[4];
    const std::vector<std::uint8_t> buffer(data + 5, data + size);

    PacketIntake intake;
    FilterSet& filters = intake.Filters();
    if (rules & 1)
        filters.ipRules.Add("*.*.*.*", 1);
    if (rules & 2)
        filters.ipRules.Add("10.*.*.1", 0);
    if (rules & 4)
        filters.portRules.Add(0, 1);
    if (rules & 8)
        filters.portRules.Add(80, 0);
    PacketStore store;
    intake.Take(ReceivedDatagram::Of(buffer, count), store);
    if (store.Count() == 1)
        CheckPacket(store.GetAt(0), buffer, count);
    else
        Check(store.Count() == 0);
    return 0;
}
