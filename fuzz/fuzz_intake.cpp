// Arbitrary receive buffers and counts through the intake, and every packet
// it stores through the log formatter. The buffer is exactly as long as the
// input, so any read past it is caught.

#include <cstdint>
#include <cstring>
#include <vector>

#include "packets/PacketIntake.h"
#include "packets/PacketLog.h"
#include "packets/PacketStore.h"

using namespace trawlet;

namespace {

std::tm Epoch()
{
    return std::tm{};
}

void CheckAndFormat(const CapturedPacket* packet)
{
    if (packet == nullptr)
        return;
    // The record invariants every reader relies on.
    if (!packet->ip || (packet->tcp && packet->udp))
        __builtin_trap();
    if (packet->payloadLength < 0 ? packet->payload != nullptr
                                  : !packet->payload ||
                                        packet->payload->size() != static_cast<std::size_t>(packet->payloadLength))
        __builtin_trap();
    const std::string entry = FormatPacketLogEntry(*packet, Epoch());
    if (entry.size() < 60)
        __builtin_trap();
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

    FilterSet filters;
    if (rules & 1)
        filters.ipRules.Add("*.*.*.*", 1);
    if (rules & 2)
        filters.ipRules.Add("10.*.*.1", 0);
    if (rules & 4)
        filters.portRules.Add(0, 1);
    if (rules & 8)
        filters.portRules.Add(80, 0);
    PacketStore store(CheckAndFormat, &filters);
    IntakeDatagram(store, buffer, count);
    return 0;
}
