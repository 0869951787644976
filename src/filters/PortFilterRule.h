#pragma once

#include <cstdint>

namespace trawlet {

struct PortFilterRule {
    std::uint8_t pass = 0;   // 1 pass, 0 block
    std::uint16_t port = 0;  // 0 stands for any port
};

}  // namespace trawlet
