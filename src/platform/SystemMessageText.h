#pragma once

#include <string>

namespace trawlet {

// The system's own text for an errno value, what strerror gives, so that a
// failure reads the way every other program on the machine reports it.
std::string SystemMessageText(int errorCode);

}  // namespace trawlet
