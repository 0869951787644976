#include "app/ExitOnSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace trawlet {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler may run on any thread, at any moment up to the end of the
// process, so the pipe it writes to is made once and never closed.
std::atomic<int> wakeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

void OnSignalArrived(int)
{
    const int savedErrno = errno;
    const char wake = 0;
    // A full pipe holds a wake already; nothing is lost by failing.
    [[maybe_unused]] const ssize_t written = ::write(wakeWriteEnd.load(std::memory_order_relaxed), &wake, 1);
    errno = savedErrno;
}

int WakeReadEnd()
{
    static const int readEnd = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        wakeWriteEnd.store(ends[1], std::memory_order_relaxed);
        return ends[0];
    }();
    return readEnd;
}

}  // namespace

ExitOnSignal::ExitOnSignal(QObject* parent, std::function<void()> exit) : QObject(parent), exit(std::move(exit))
{
    const int readEnd = WakeReadEnd();
    if (readEnd < 0)
        return;  // no pipe: the signals keep their default, ending the process
    notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ExitOnSignal::OnSignal);

    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnSignalArrived;
        sigemptyset(&action.sa_mask);
        // Any thread may take the signal: its blocking calls carry on where
        // the kernel can restart them (the receive loops retry poll's EINTR).
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

// The handlers stay: a signal during the rest of the teardown only fills
// the pipe.
ExitOnSignal::~ExitOnSignal() = default;

void ExitOnSignal::OnSignal()
{
    char wakes[64];
    while (::read(static_cast<int>(notifier->socket()), wakes, sizeof wakes) > 0) {
    }
    if (exiting)
        return;
    exiting = true;
    exit();
}

}  // namespace trawlet
