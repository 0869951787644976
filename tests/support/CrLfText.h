#pragma once

#include <string>
#include <string_view>

namespace trawlet::testing {

// What the logs should hold for a text: every line feed as CR LF. Written
// here on its own, not taken from the writer under test.
inline std::string CrLf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace trawlet::testing
