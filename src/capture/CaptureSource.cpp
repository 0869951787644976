/*
 * Implements the two capture sources. HelperCaptureSource passes each call to a shared
 * CaptureHelperClient and keeps the value StartCapture reported for the last Open, which Abandon
 * hands back. LocalCaptureSource makes a pipe, enlarges it and gives the write end to its own
 * CaptureRing, keeping the read end for the listener.
 */
#include "capture/CaptureSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "capture/CaptureHelperClient.h"
#include "capture/CaptureStream.h"

namespace trawlet {

HelperCaptureSource::HelperCaptureSource(std::shared_ptr<CaptureHelperClient> helper) : helper(std::move(helper)) {}

int HelperCaptureSource::Open(bool receiveAll, int& error)
{
    std::uint64_t opened = 0;
    const int fd = helper->StartCapture(receiveAll, error, opened);
    // Stored whether or not the start succeeded; it stays 0 unless StartCapture sets it.
    streaming.store(opened);
    return fd;
}

int HelperCaptureSource::ReadStatistics(std::uint32_t& packets, std::uint32_t& drops)
{
    return helper->ReadStatistics(packets, drops);
}

void HelperCaptureSource::Finish()
{
    helper->FinishCapture();
}

void HelperCaptureSource::Abandon(const std::string& what, bool endedByItself)
{
    helper->Abandon(streaming, what, endedByItself);
}

int LocalCaptureSource::Open(bool receiveAll, int& error)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    EnlargeStreamPipe(ends[0]);
    error = ring.Start(ends[1], receiveAll);
    // Start takes over ends[1] and closes it on failure too, so only the read end is closed here.
    if (error != 0) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

int LocalCaptureSource::ReadStatistics(std::uint32_t& packets, std::uint32_t& drops)
{
    // A failed statistics read becomes EBADF, so callers get the same 0-or-errno result as the
    // helper source.
    return ring.ReadStatistics(packets, drops) ? 0 : EBADF;
}

void LocalCaptureSource::Finish()
{
    ring.Finish();
}

void LocalCaptureSource::Abandon(const std::string&, bool)
{
    ring.Stop();
}

}  // namespace trawlet
