#pragma once

#include <string>

namespace trawlet::test {

// Empty when the test program runs in a mount namespace of its own, where
// a test may mount file systems; otherwise why not.
const std::string& MountSkipReason();

}  // namespace trawlet::test
