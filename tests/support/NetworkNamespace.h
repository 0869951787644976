#pragma once

// Tests that capture for real run in a network namespace of their own, so
// they never see or send the machine's own traffic. When the namespace
// cannot be entered they are skipped with the reason, never run outside it.

#include <string>

namespace trawlet::testing {

// Moves the calling thread (and the threads it starts afterwards) into a new
// network namespace with only lo, brought up. Empty when that worked, else
// why not: the test's skip message.
std::string EnterOwnNetworkNamespace();

// Empty when the calling thread may open packet sockets, else why not.
std::string PacketSocketsRefused();

// The calling thread in a namespace of its own for the object's life, back
// in the one it came from afterwards. SkipReason() is empty when the
// namespace was entered and packet sockets can be opened there.
class OwnNetworkNamespace {
public:
    OwnNetworkNamespace();
    ~OwnNetworkNamespace();
    OwnNetworkNamespace(const OwnNetworkNamespace&) = delete;
    OwnNetworkNamespace& operator=(const OwnNetworkNamespace&) = delete;

    const std::string& SkipReason() const { return skipReason; }

private:
    int previous = -1;
    bool entered = false;
    std::string skipReason;
};

}  // namespace trawlet::testing
