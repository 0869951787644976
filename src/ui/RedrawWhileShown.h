#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace trawlet {

// Keeps a window's picture current while it is on show: redraws it at once
// when it comes on show, then every `intervalMs`, and not at all while it is
// hidden or minimised. A child of the window, watching its show, hide and
// window-state events.
class RedrawWhileShown final : public QObject {
public:
    RedrawWhileShown(QWidget* window, std::function<void()> redraw, int intervalMs = 1000);

    // True while the window is on show and being redrawn.
    bool Active() const { return timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QWidget* const window;
    const std::function<void()> redraw;
    QTimer timer;
};

}  // namespace trawlet
