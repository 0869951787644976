#pragma once

#include <cstdint>
#include <string>

namespace trawlet {

// A device driver reached by name and by control codes, the way the Wi-Fi
// channel talks to its driver. Results are errno values, 0 for success, so that
// the caller can keep the system's own text for a failure. The input and output
// may be the same buffer: a driver reads all of its input before it writes.
class DeviceControl {
public:
    virtual ~DeviceControl() = default;

    virtual int Open(const std::string& deviceName) = 0;
    virtual int Control(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                        std::uint32_t outputSize, std::uint32_t& bytesReturned) = 0;
    virtual void Close() = 0;
};

}  // namespace trawlet
