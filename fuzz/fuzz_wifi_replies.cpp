// Arbitrary driver replies for the binding enumeration, the network scan and
// the network type list: whatever a driver answers, the channel must neither
// read outside its buffers nor walk forever.
//
// Input: a count of binding replies (low bits of the first byte), then that
// many binding replies, a trigger reply, two list replies (a "too small" first
// one has the list asked for again) and a type-list reply. Each reply: flags
// (bit 0: fails, with an errno byte after; bit 1: a 32-bit byte count follows
// that overrides the bytes copied, or on failure gives the size needed), a
// 16-bit length, the bytes.

#include "support/ScriptedDeviceControl.h"
#include "wifi/NdisuioDevice.h"
#include "wifi/WifiProperties.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using trawlet::ScriptedDeviceControl;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint32_t Number(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t(Byte()) << (8 * i);
        return value;
    }

    ScriptedDeviceControl::Reply Reply()
    {
        ScriptedDeviceControl::Reply reply;
        const std::uint8_t flags = Byte();
        if (flags & 1)
            reply.error = Byte() % 133 + 1;
        if (flags & 2)
            reply.count = Number(4);
        const std::size_t length = Number(2);
        const std::size_t available = size - at;
        const std::size_t taken = length < available ? length : available;
        reply.bytes.assign(data + at, data + at + taken);
        at += taken;
        return reply;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader input(data, size);
    auto driver = std::make_unique<ScriptedDeviceControl>();
    driver->Queue({});  // bind wait
    const int bindings = input.Byte() % 8;
    for (int i = 0; i < bindings; ++i)
        driver->Queue(input.Reply());
    driver->Queue({ENODATA, {}, {}});  // the end of the list
    for (int reply = 0; reply < 4; ++reply)
        driver->Queue(input.Reply());

    trawlet::NdisuioDevice device(std::move(driver));
    device.EnumerateBindings();
    device.ScanNetworks();
    trawlet::WifiProperties(device).QueryNetworkTypesSupported();
    return 0;
}
