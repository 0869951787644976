// Arbitrary information elements into the security reading. Input: the
// first byte's low bit is the privacy bit, the rest are the elements.

#include <cstddef>
#include <cstdint>
#include <span>

#include "wifi/WifiSecurity.h"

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
    if (size == 0)
        return 0;
    const bool privacy = (data[0] & 1) != 0;
    const std::span<const std::uint8_t> elements(data + 1, size - 1);
    const WifiSecurity security = WifiSecurityOf(elements, privacy);
    Require(!WifiSecurityText(security).empty());
    // Less of the same bytes never reads stronger.
    if (!elements.empty())
        Require(WifiSecurityOf(elements.first(elements.size() - 1), privacy) <= security);
    // Elements behind 12 bytes of fixed fields read the same.
    if (elements.size() >= 12)
        Require(WifiSecurityOfBssidExIes(elements, privacy) == WifiSecurityOf(elements.subspan(12), privacy));
    return 0;
}
