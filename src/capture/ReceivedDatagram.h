#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace trawlet {

// One receive of a listener, as its callback sees it; the bytes are valid
// during the call only.
struct ReceivedDatagram {
    // The datagram's bytes as received; nothing past them is read. (Tests
    // and benchmarks may hand a larger buffer, zero after the datagram.)
    std::span<const std::uint8_t> buffer;
    // The length the socket reported: more than the buffer holds for an
    // offload super-packet, 0 or -1 when nothing usable arrived.
    std::int32_t count = 0;
    // How many bytes of the datagram the buffer took (padding included).
    std::size_t captured = 0;
    // When the kernel received it, in nanoseconds since the epoch.
    std::int64_t timestampNs = 0;
    // The interface the socket is bound to.
    int ifindex = 0;

    // A receive known only by its buffer and count, as tests and benchmarks
    // hand them in: the buffer took what it could hold.
    static ReceivedDatagram Of(std::span<const std::uint8_t> buffer, std::int32_t count)
    {
        const auto room = static_cast<std::int64_t>(buffer.size());
        return {buffer, count, static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, room)), 0, 0};
    }
};

}  // namespace trawlet
