/*
 * Maps each of the driver's enumerated 802.11 values to a fixed display text by its position in a
 * per-setting list.
 */
#include "wifi/Dot11Texts.h"

#include <initializer_list>

namespace trawlet {

namespace {

std::string Pick(std::uint32_t value, std::initializer_list<const char*> texts)
{
    // A value equal to or past the list size gives the empty string; e.g. 2 for the two-text
    // privacy list.
    return value < texts.size() ? *(texts.begin() + value) : std::string();
}

}  // namespace

std::string PrivacyFilterText(std::uint32_t value)
{
    return Pick(value, {"All", "WEP"});
}

std::string AuthenticationModeText(std::uint32_t value)
{
    return Pick(value, {"Open", "Shared", "Auto Switch"});
}

std::string WepStatusText(std::uint32_t value)
{
    return Pick(value, {"Enabled", "Disabled", "Key Absent", "Not Supported"});
}

std::string InfrastructureModeText(std::uint32_t value)
{
    return Pick(value, {"802.11 IBSS", "802.11 Infrastructure", "802.11 Auto Unknown"});
}

std::string PowerModeText(std::uint32_t value)
{
    return Pick(value, {"802.11 CAM", "802.11 Max PSP", "802.11 Fast PSP"});
}

std::string NetworkTypeText(std::uint32_t value)
{
    return Pick(value, {"802.11 FH", "802.11 DS"});
}

}  // namespace trawlet
