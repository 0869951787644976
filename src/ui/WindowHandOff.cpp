/*
 * Queues a callable onto the receiver's thread through Qt's event loop.
 */
#include "ui/WindowHandOff.h"

namespace trawlet {

void HandToWindowThread(QObject* receiver, std::function<void()> run)
{
    QMetaObject::invokeMethod(receiver, std::move(run), Qt::QueuedConnection);
}

}  // namespace trawlet
