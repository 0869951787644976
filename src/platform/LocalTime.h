#pragma once

#include <ctime>
#include <functional>

namespace trawlet {

// The local calendar time now. Writers of the log files take it as a
// function so that tests can fix the clock.
using LocalClock = std::function<std::tm()>;

std::tm LocalTimeNow();

}  // namespace trawlet
