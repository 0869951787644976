#pragma once

#include <cstdint>
#include <span>

namespace trawlet {

class PacketStore;

// Decodes one IPv4 datagram, applies the store's IP and port rules and hands
// an accepted TCP or UDP packet to the store. `datagram` is the whole receive
// buffer and `count` the length the socket reported (possibly 0 or -1, or
// more than the buffer holds for an offload super-packet). Headers are found
// by their own length fields; the payload is what follows them up to the
// datagram's end, padding never counted. Header bytes beyond the buffer read
// as zero; nothing outside it is ever read.
void IntakeDatagram(PacketStore& store, std::span<const std::uint8_t> datagram, std::int32_t count);

}  // namespace trawlet
