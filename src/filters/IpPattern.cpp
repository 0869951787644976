#include "filters/IpPattern.h"

#include <cstdlib>
#include <string>

namespace trawlet {
namespace {

// Calls fn(field) for every non-empty piece between dots; stops early when
// fn returns false.
template <typename Fn>
void ForEachField(std::string_view text, Fn fn)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t dot = text.find('.', pos);
        if (dot == std::string_view::npos)
            dot = text.size();
        if (dot > pos && !fn(text.substr(pos, dot - pos)))
            return;
        pos = dot + 1;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// atoi's reading of a field, truncated to 16 bits as the rule keeps it.
// Plain short digit runs (every real address) take the quick path; anything
// else goes through the C library so odd texts read exactly as atoi reads them.
std::int16_t AtoiField(std::string_view field)
{
    if (field.size() <= 4) {
        int value = 0;
        bool digitsOnly = true;
        for (char c : field) {
            if (!IsDigit(c)) {
                digitsOnly = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digitsOnly)
            return static_cast<std::int16_t>(value);
    }
    // atoi stops at the first NUL as C strings do; std::string keeps the
    // bytes before it, which is what atoi would have seen.
    const std::string copy(field);
    return static_cast<std::int16_t>(std::atoi(copy.c_str()));
}

}  // namespace

bool IsValidIpPattern(std::string_view text)
{
    int fields = 0;
    bool valid = true;
    ForEachField(text, [&](std::string_view field) {
        if (field.size() > 3) {
            valid = false;
        } else if (field != "*") {
            int value = 0;
            for (char c : field) {
                if (!IsDigit(c)) {
                    valid = false;
                    break;
                }
                value = value * 10 + (c - '0');
            }
            if (value > 255)
                valid = false;
        }
        if (valid && ++fields > 4)
            valid = false;
        return valid;
    });
    return valid && fields == 4;
}

bool ParseIpPattern(std::string_view text, IpOctets& octets)
{
    int fields = 0;
    ForEachField(text, [&](std::string_view field) {
        octets[fields] = field == "*" ? kWildcardOctet : AtoiField(field);
        return ++fields < 4;
    });
    return fields == 4;
}

}  // namespace trawlet
