#pragma once

#include "platform/DeviceControl.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trawlet {

// A driver that answers exactly what it is told, byte for byte, and remembers
// every request: the way tests and the fuzzer reach the Wi-Fi channel without
// an adapter. Queued replies answer the requests in order; once the queue is
// empty a standing reply for the control code answers, else the request fails.
class ScriptedDeviceControl final : public DeviceControl {
public:
    struct Reply {
        int error = 0;                       // nonzero: the request fails with it
        std::vector<std::uint8_t> bytes;     // copied to the output, as much as fits
        std::optional<std::uint32_t> count;  // the byte count reported, if not the bytes copied (or 0 on failure)
    };

    struct Request {
        std::uint32_t code = 0;
        std::vector<std::uint8_t> input;
        std::uint32_t outputSize = 0;
    };

    void FailOpen(int error) { openError = error; }
    void Queue(Reply reply) { queued.push_back(std::move(reply)); }
    void Always(std::uint32_t code, Reply reply) { standing[code] = std::move(reply); }
    void FailUnscripted(int error) { unscriptedError = error; }

    const std::vector<Request>& Requests() const { return requests; }
    const std::string& OpenedName() const { return openedName; }
    bool IsOpen() const { return open; }

    int Open(const std::string& deviceName) override;
    int Control(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output, std::uint32_t outputSize,
                std::uint32_t& bytesReturned) override;
    void Close() override { open = false; }

private:
    int openError = 0;
    int unscriptedError = EIO;
    std::vector<Reply> queued;
    std::size_t nextReply = 0;
    std::map<std::uint32_t, Reply> standing;
    std::vector<Request> requests;
    std::string openedName;
    bool open = false;
};

}  // namespace trawlet
