#pragma once

#include <QObject>

#include <functional>

namespace trawlet {

// The one way from a worker thread to the window thread: `run` is queued for
// the thread of `receiver` and the caller goes on at once, never waiting for
// the window thread. When `receiver` is destroyed first, `run` never runs.
void HandToWindowThread(QObject* receiver, std::function<void()> run);

}  // namespace trawlet
