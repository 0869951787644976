#include "platform/SystemMessageText.h"

#include <cstring>

namespace trawlet {

std::string SystemMessageText(int errorCode)
{
    // strerror itself is not thread-safe, and the Wi-Fi monitor records
    // failures on its own thread.
    char text[256];
    return strerror_r(errorCode, text, sizeof text);
}

}  // namespace trawlet
