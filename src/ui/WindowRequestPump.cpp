#include "ui/WindowRequestPump.h"

#include <QCoreApplication>

#include "platform/WindowRequests.h"

namespace trawlet {

WindowRequestPump::WindowRequestPump()
{
    WindowRequests& requests = WindowRequests::Main();
    requests.AttachWindowThread();
    // The hook runs on a worker; it must not touch this object, which may be
    // going away on the window thread. The application object outlives every
    // worker.
    requests.SetWakeHook([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { WindowRequests::Main().RunPending(); }, Qt::QueuedConnection);
    });
}

WindowRequestPump::~WindowRequestPump()
{
    WindowRequests& requests = WindowRequests::Main();
    requests.SetWakeHook(nullptr);
    requests.DetachWindowThread();
}

}  // namespace trawlet
