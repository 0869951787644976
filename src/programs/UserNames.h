#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace trawlet {

// Login names by uid from the user database, each asked once; a uid the
// database does not know is shown as its number. Not thread-safe: one owner.
class UserNames final {
public:
    const std::string& NameOf(std::uint32_t uid);

private:
    std::unordered_map<std::uint32_t, std::string> names;
};

}  // namespace trawlet
