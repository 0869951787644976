#pragma once

#include <string>

namespace trawlet::test {

// The capture tests run in a network namespace of their own, entered by
// main before any test: only their own traffic exists there. Empty when that
// worked and packet sockets may be opened; else why the tests must skip.
const std::string& CaptureSkipReason();

// Runs a shell command (ip, nsenter); true when it exited with 0.
bool RunCommand(const std::string& command);

}  // namespace trawlet::test
