/*
 * Parents itself to the window and filters its events; each show, hide or window-state change
 * calls Follow, which draws at once and starts the timer when the window comes on show and stops
 * it when it goes.
 */
#include "ui/RedrawWhileShown.h"

#include <QEvent>
#include <QWidget>

namespace trawlet {

RedrawWhileShown::RedrawWhileShown(QWidget* window, std::function<void()> redraw, int intervalMs)
    : QObject(window), window(window), redraw(std::move(redraw))
{
    timer.setInterval(intervalMs);
    connect(&timer, &QTimer::timeout, this, [this] { this->redraw(); });
    window->installEventFilter(this);
}

bool RedrawWhileShown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange: Follow(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Drawn at once when it comes on show, then every interval until it goes.
void RedrawWhileShown::Follow()
{
    const bool onShow = window->isVisible() && !window->isMinimized();
    // A Show while already running does not draw again or restart the interval.
    if (onShow && !timer.isActive()) {
        redraw();
        timer.start();
    } else if (!onShow) {
        timer.stop();
    }
}

}  // namespace trawlet
