#pragma once

#include <cstdint>
#include <string>

#include "filters/IpPattern.h"

namespace trawlet {

struct IpFilterRule {
    std::uint8_t pass = 0;  // 1 pass, 0 block
    std::string pattern;    // exactly as entered
    IpOctets octets{};      // parse of pattern
};

}  // namespace trawlet
