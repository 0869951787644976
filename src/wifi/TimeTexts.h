#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace trawlet {

// The time of day as two-digit hours, minutes and seconds: 09:05:30.
std::string TimeOfDayText(const std::tm& time);

// Reads both texts as hours:minutes:seconds and puts the later time first:
// -1 when the second is earlier, 1 when it is later, 0 when equal. A number
// that is missing, or that follows one that could not be read, counts as 0.
int CompareTimeTexts(std::string_view first, std::string_view second);

}  // namespace trawlet
