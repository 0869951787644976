#pragma once

#include <cstdint>
#include <string>

namespace trawlet {

// The fixed texts of the driver's enumerated 802.11 values. A value outside
// the list gives the empty text.
std::string PrivacyFilterText(std::uint32_t value);
std::string AuthenticationModeText(std::uint32_t value);
std::string WepStatusText(std::uint32_t value);
std::string InfrastructureModeText(std::uint32_t value);
std::string PowerModeText(std::uint32_t value);
std::string NetworkTypeText(std::uint32_t value);

}  // namespace trawlet
