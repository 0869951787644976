// Arbitrary bytes as a block of the receive ring, as the window reads it
// from the capture stream: every datagram the walk gives lies inside the
// block, and no more come out than the block says it holds.

#include <linux/if_packet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "capture/CaptureStream.h"

using namespace trawlet;

namespace {

void Require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> block(data, size);
    std::uint32_t claimed = 0;
    if (size >= sizeof(tpacket_block_desc))
        std::memcpy(&claimed, data + offsetof(tpacket_block_desc, hdr) + offsetof(tpacket_hdr_v1, num_pkts),
                    sizeof claimed);
    const std::size_t walked = WalkRingBlock(block, [&](const RingDatagram& datagram) {
        Require(datagram.bytes.data() >= data && datagram.bytes.data() + datagram.bytes.size() <= data + size);
        // Touch every byte, so a sanitizer sees any read past the input.
        volatile std::uint8_t sum = 0;
        for (const std::uint8_t byte : datagram.bytes)
            sum = static_cast<std::uint8_t>(sum + byte);
    });
    Require(walked <= claimed);
    return 0;
}
