#include "wifi/TimeTexts.h"

#include <array>
#include <climits>

namespace trawlet {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal number the way "%d" does: blanks, a sign, digits. Moves
// `at` past it and returns false when there is none. A value out of range
// saturates instead of wrapping.
bool ReadNumber(std::string_view text, std::size_t& at, int& value)
{
    std::size_t i = at;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t digits = i;
    long long magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= INT_MAX)
            magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits)
        return false;
    if (negative)
        magnitude = -magnitude;
    value = static_cast<int>(magnitude < INT_MIN ? INT_MIN : magnitude > INT_MAX ? INT_MAX : magnitude);
    at = i;
    return true;
}

// Hours, minutes, seconds; what cannot be read stays 0.
std::array<int, 3> ReadTime(std::string_view text)
{
    std::array<int, 3> parts{};
    std::size_t at = 0;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        if (n > 0) {
            if (at >= text.size() || text[at] != ':')
                break;
            ++at;
        }
        if (!ReadNumber(text, at, parts[n]))
            break;
    }
    return parts;
}

}  // namespace

std::string TimeOfDayText(const std::tm& time)
{
    std::string text;
    for (int part : {time.tm_hour, time.tm_min, time.tm_sec}) {
        if (!text.empty())
            text += ':';
        if (part < 10)
            text += '0';
        text += std::to_string(part);
    }
    return text;
}

int CompareTimeTexts(std::string_view first, std::string_view second)
{
    const auto a = ReadTime(first);
    const auto b = ReadTime(second);
    if (b < a)
        return -1;
    if (a < b)
        return 1;
    return 0;
}

}  // namespace trawlet
