#pragma once

#include <string>
#include <string_view>

namespace trawlet {

// What a text-mode file would hold: every line feed written as carriage
// return + line feed. Linux has no text mode, so our log writers convert.
std::string WithCrLf(std::string_view text);

// Appends the bytes to the file, creating it when missing. False when it
// cannot be opened or not everything was written.
bool AppendToFile(const std::string& fileName, std::string_view bytes);

}  // namespace trawlet
