#pragma once

#include <chrono>
#include <thread>

namespace trawlet::testing {

// Polls `done` every millisecond until it holds or `timeout` has passed;
// whether it held. The timeout only guards against a hang: a test asserts
// the result, and never measures time with it.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace trawlet::testing
