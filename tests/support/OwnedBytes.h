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

// Keeps `part` alive with what `packet` holds already, for a hand-made
// packet: returns the part's address to set the packet's pointer to.
template <typename T>
const T* Hold(CapturedPacket& packet, std::shared_ptr<const T> part)
{
    struct Held {
        std::shared_ptr<const void> before;
        std::shared_ptr<const T> part;
    };
    const T* address = part.get();
    packet.owner = std::make_shared<const Held>(Held{std::move(packet.owner), std::move(part)});
    return address;
}

}  // namespace trawlet::testing
