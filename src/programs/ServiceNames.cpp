/*
 * Caches service names per protocol and port, asking getservbyport_r once for each, under a mutex.
 */
#include "programs/ServiceNames.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <array>

namespace trawlet {

std::string ServiceNames::NameOf(std::uint16_t port, std::uint8_t protocol)
{
    // E.g. TCP (6) port 80 gives 393296; any protocol but TCP is looked up as udp.
    const std::uint32_t key = std::uint32_t{protocol} << 16 | port;
    const std::scoped_lock lock(mutex);
    const auto known = names.find(key);
    if (known != names.end())
        return known->second;
    std::array<char, 4096> buffer{};
    servent entry{};
    servent* result = nullptr;
    std::string name;
    const char* protocolName = protocol == IPPROTO_TCP ? "tcp" : "udp";
    if (::getservbyport_r(htons(port), protocolName, &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr)
        name = result->s_name;
    // A failed lookup caches an empty name, so that port is not asked again.
    return names.emplace(key, std::move(name)).first->second;
}

}  // namespace trawlet
