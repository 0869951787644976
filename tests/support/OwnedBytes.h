#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "packets/CapturedPacket.h"

namespace trawlet::testing {

// Bytes for a hand-made packet, kept alive by the pointer itself as the
// intake's one block keeps a captured packet's.
inline std::shared_ptr<const PacketBytes> OwnedBytes(std::vector<std::uint8_t> bytes)
{
    struct Owner {
        std::vector<std::uint8_t> bytes;
        PacketBytes view;
    };
    auto owner = std::make_shared<Owner>();
    owner->bytes = std::move(bytes);
    owner->view = owner->bytes;
    return {owner, &owner->view};
}

}  // namespace trawlet::testing
