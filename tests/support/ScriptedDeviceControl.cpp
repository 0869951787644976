/*
 * Plays back scripted driver replies and records every control request. Open stores the name and
 * turns the scripted open error into the open state. Control, while open, logs the request and
 * then answers from the queue in order. When the queue is used up it takes the standing reply for
 * the code, else it fails with unscriptedError.
 */
#include "support/ScriptedDeviceControl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trawlet {

int ScriptedDeviceControl::Open(const std::string& deviceName)
{
    openedName = deviceName;
    open = openError == 0;
    return openError;
}

int ScriptedDeviceControl::Control(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                                   std::uint32_t outputSize, std::uint32_t& bytesReturned)
{
    // Zeroed first, so every early return, EBADF included, reports no bytes.
    bytesReturned = 0;
    if (!open)
        return EBADF;

    // Recorded before a reply is chosen, so failed requests still show in Requests().
    Request request{code, {}, outputSize};
    if (input != nullptr)
        request.input.assign(static_cast<const std::uint8_t*>(input),
                             static_cast<const std::uint8_t*>(input) + inputSize);
    requests.push_back(std::move(request));

    const Reply* reply = nullptr;
    if (nextReply < queued.size()) {
        // Each queued reply answers once and takes precedence over a standing reply for the same
        // code.
        reply = &queued[nextReply++];
    } else if (auto found = standing.find(code); found != standing.end()) {
        reply = &found->second;
    } else {
        return unscriptedError;
    }
    if (reply->error != 0) {
        // A failure may still report a count: "too small" gives the size needed.
        bytesReturned = reply->count.value_or(0);
        return reply->error;
    }

    // Capped by outputSize: a 10-byte reply into a 4-byte buffer copies 4 and reports 4, unless
    // count says otherwise.
    const std::size_t copied = output == nullptr ? 0 : std::min<std::size_t>(reply->bytes.size(), outputSize);
    if (copied > 0)
        std::memcpy(output, reply->bytes.data(), copied);
    bytesReturned = reply->count.value_or(static_cast<std::uint32_t>(copied));
    return 0;
}

}  // namespace trawlet
