/*
 * Caches each uid's login name from its first getpwuid_r lookup, or its decimal number when the
 * lookup fails or finds no entry.
 */
#include "programs/UserNames.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace trawlet {

const std::string& UserNames::NameOf(std::uint32_t uid)
{
    const auto known = names.find(uid);
    if (known != names.end())
        return known->second;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    std::string name = std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr)
        name = result->pw_name;
    // unordered_map keeps element references valid across rehashes, so the returned reference
    // survives later inserts.
    return names.emplace(uid, std::move(name)).first->second;
}

}  // namespace trawlet
