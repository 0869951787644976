#pragma once

#include <csignal>
#include <ctime>

#include <pthread.h>

namespace trawlet {

// Going past the file size limit raises SIGXFSZ, which ends the process
// unless blocked; blocked, the write fails with EFBIG, which the writer can
// report. Blocks it on the calling thread for the guard's lifetime.
class FileSizeSignalBlocked {
public:
    FileSizeSignalBlocked()
    {
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &xfsz, &previous);
    }
    ~FileSizeSignalBlocked()
    {
        // The signal raised meanwhile is pending on this thread: take it
        // before the old mask could let it through.
        const timespec now{};
        while (sigtimedwait(&xfsz, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    FileSizeSignalBlocked(const FileSizeSignalBlocked&) = delete;
    FileSizeSignalBlocked& operator=(const FileSizeSignalBlocked&) = delete;

private:
    sigset_t xfsz;
    sigset_t previous;
};

}  // namespace trawlet
