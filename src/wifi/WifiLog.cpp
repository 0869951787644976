#include "wifi/WifiLog.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/LogNotices.h"
#include "platform/TextFile.h"

namespace trawlet {
namespace {

constexpr char kHeader[] =
    "#     | MAC               | SSID                             | Mode | WEP | First Seen | Last Seen";
constexpr std::size_t kRuleLength = 98;
constexpr std::size_t kSsidColumn = 33;

// Pads the number to its column up to 99999; a longer number runs into the
// address, as the log has always had it.
std::size_t NumberPadding(std::size_t n)
{
    if (n <= 9)
        return 7;
    if (n <= 99)
        return 6;
    if (n <= 999)
        return 5;
    if (n <= 9999)
        return 4;
    if (n <= 99999)
        return 3;
    return 0;
}

std::string ModePiece(const std::string& modeText)
{
    if (modeText == "802.11 Infrastructure")
        return "AP     ";
    if (modeText == "802.11 IBSS")
        return "IBSS   ";
    return {};
}

}  // namespace

std::string FormatWifiLog(std::vector<WifiNetwork> networks)
{
    // Byte order of the texts; equal times keep the table's order.
    std::stable_sort(networks.begin(), networks.end(),
                     [](const WifiNetwork& a, const WifiNetwork& b) { return a.lastSeen > b.lastSeen; });

    std::string text;
    text.reserve(200 + networks.size() * 110);
    text += kHeader;
    text += '\n';
    text.append(kRuleLength, '-');
    text += '\n';
    std::size_t n = 0;
    for (const WifiNetwork& network : networks) {
        ++n;
        text += std::to_string(n);
        text.append(NumberPadding(n), ' ');
        text += network.macText;
        text += "   ";
        text += network.ssid;
        if (network.ssid.size() <= kSsidColumn - 1)
            text.append(kSsidColumn - network.ssid.size(), ' ');
        text += "  ";
        text += ModePiece(network.modeText);
        text += network.privacy != 0 ? "Yes   " : "No    ";
        text += network.firstSeen;
        text += "     ";
        text += network.lastSeen;
        text += '\n';
    }
    text += '\n';
    // Line feeds inside a name become CR LF too, as a text-mode file had them.
    return WithCrLf(text);
}

bool AppendWifiLog(const std::vector<WifiNetwork>& networks, const std::string& fileName)
{
    // One notice state per file for the whole run: a later run of the view
    // that writes again says so.
    static std::mutex noticesLock;
    static std::map<std::string, LogNotices> notices;
    LogNotices* fileNotices;
    {
        std::lock_guard guard(noticesLock);
        fileNotices = &notices.try_emplace(fileName, fileName).first->second;
    }
    const std::string block[] = {FormatWifiLog(networks)};
    const AppendOutcome outcome = AppendEntries(fileName, block);
    fileNotices->Report(outcome);
    return outcome.written == 1;
}

}  // namespace trawlet
