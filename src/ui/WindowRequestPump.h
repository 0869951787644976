#pragma once

#include <QObject>

namespace trawlet {

// Serves the window-thread request queue from Qt's event loop: the thread
// that creates it becomes the window thread, and every wake from a worker
// posts one event that drains what is queued.
class WindowRequestPump final : public QObject {
    Q_OBJECT

public:
    WindowRequestPump();
    ~WindowRequestPump() override;
};

}  // namespace trawlet
