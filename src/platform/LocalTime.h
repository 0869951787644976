#pragma once

#include <ctime>

namespace trawlet {

// The local calendar time now. Writers of the log files take it through a
// function pointer so that tests can fix the clock.
using LocalClock = std::tm (*)();

std::tm LocalTimeNow();

}  // namespace trawlet
