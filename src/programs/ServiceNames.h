#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trawlet {

// Service names of ports from the services database (/etc/services), each
// asked once; empty for a port it does not name.
class ServiceNames final {
public:
    // `protocol`: IPPROTO_TCP or IPPROTO_UDP.
    std::string NameOf(std::uint16_t port, std::uint8_t protocol);

private:
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::string> names;
};

}  // namespace trawlet
