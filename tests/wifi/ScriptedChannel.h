#pragma once

// A channel over a scripted driver, the driver kept at hand so a test can tell
// it what to answer and read back what it was sent.

#include "platform/NdisuioProtocol.h"
#include "support/ScriptedDeviceControl.h"
#include "wifi/NdisuioDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trawlet::test {

struct ScriptedChannel {
    ScriptedDeviceControl* driver = nullptr;
    std::unique_ptr<NdisuioDevice> device;

    // The bind wait of construction is answered and then forgotten.
    explicit ScriptedChannel(int openError = 0)
    {
        auto scripted = std::make_unique<ScriptedDeviceControl>();
        driver = scripted.get();
        driver->FailOpen(openError);
        driver->Queue({});
        device = std::make_unique<NdisuioDevice>(std::move(scripted));
    }

    // Requests after construction's bind wait.
    std::vector<ScriptedDeviceControl::Request> Sent() const
    {
        const auto& all = driver->Requests();
        return {all.begin() + (all.empty() ? 0 : 1), all.end()};
    }
};

inline void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    ndisuio::StoreLe32(bytes.data() + at, value);
}

}  // namespace trawlet::test
