#pragma once

#include <atomic>
#include <memory>

namespace trawlet {

// What a window-thread request acts on, seen from the workers: a view keeps
// one and closes it (on the window thread) before it goes away. Requests aimed
// at a closed target complete at once without running, whether they were
// already queued or arrive later. Copies share one state, so a worker may hold
// a copy longer than the view lives.
class RequestTarget final {
public:
    RequestTarget();

    void Close();
    bool IsOpen() const;

private:
    std::shared_ptr<std::atomic<bool>> open;
};

}  // namespace trawlet
