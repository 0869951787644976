#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trawlet {

// Two upper-case hex digits per byte, joined by colons: 00:0F:66:0A:B3:10.
std::string FormatMacText(const std::uint8_t* bytes, std::size_t count);

}  // namespace trawlet
