#pragma once

#include <sys/socket.h>
#include <array>
#include <cstdint>

namespace trawlet {

// One end of an IP conversation: family, address (IPv4 in the first four
// bytes, first byte first) and port in host order.
struct SocketEndpoint {
    std::uint8_t family = AF_INET;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;

    static SocketEndpoint Ipv4(std::array<std::uint8_t, 4> bytes, std::uint16_t port)
    {
        SocketEndpoint end;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            end.address[i] = bytes[i];
        end.port = port;
        return end;
    }
};

}  // namespace trawlet
