#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trawlet {

// The driver speaks UTF-16 little-endian; our texts are UTF-8 bytes. Broken
// sequences on either side become U+FFFD rather than vanish, so that a name
// never silently turns into another valid name.

std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text);

// Zero units are dropped (a counted terminator is not part of the text), and a
// trailing odd byte is ignored.
std::string Utf16LeToUtf8(const std::uint8_t* bytes, std::size_t size);

}  // namespace trawlet
