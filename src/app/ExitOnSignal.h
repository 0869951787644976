#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace trawlet {

// Ends the program the way File > Exit does when Ctrl+C (SIGINT), a logout
// or shutdown (SIGTERM) or a closed terminal (SIGHUP) asks it to: `exit`
// runs on the window thread, once, however many signals arrive. From then
// on these signals never kill the process outright, so a second Ctrl+C
// cannot cut the teardown short. A signal that the starting process set to
// be ignored (nohup, a background job's Ctrl+C) stays ignored.
//
// One at a time per process: the signal handler has no object to go to,
// only a pipe.
class ExitOnSignal final : public QObject {
    Q_OBJECT

public:
    ExitOnSignal(QObject* parent, std::function<void()> exit);
    ~ExitOnSignal() override;

private:
    void OnSignal();

    std::function<void()> exit;
    QSocketNotifier* notifier = nullptr;
    bool exiting = false;
};

}  // namespace trawlet
