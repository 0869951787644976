/*
 * Reads the wall clock and converts it to local calendar time.
 */
#include "platform/LocalTime.h"

namespace trawlet {

std::tm LocalTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace trawlet
