#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "packets/IpHeaderInfo.h"
#include "packets/TcpHeaderInfo.h"
#include "packets/UdpHeaderInfo.h"

namespace trawlet {

// Name of a type-of-service precedence 0 to 7; empty for anything else.
std::string_view PrecedenceName(std::uint8_t precedence);

// The value texts the detail view shows, in the order of its fields.
std::array<std::string, 17> IpValueTexts(const IpHeaderInfo& ip);
std::array<std::string, 14> TcpValueTexts(const TcpHeaderInfo& tcp);
std::array<std::string, 4> UdpValueTexts(const UdpHeaderInfo& udp);

}  // namespace trawlet
