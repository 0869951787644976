#pragma once

#include "platform/DeviceControl.h"
#include "wifi/AdapterBinding.h"
#include "wifi/WifiScanEntry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace trawlet {

// The channel to the NDIS user-mode I/O driver: lists the adapters it is bound
// to, binds to one, and exchanges 802.11 OID requests with it. Requests keep the
// driver's layouts and sizes; failures keep the system's text. Used by one
// thread at a time.
class NdisuioDevice final {
public:
    NdisuioDevice();  // the system's driver
    explicit NdisuioDevice(std::unique_ptr<DeviceControl> driver);
    ~NdisuioDevice();
    NdisuioDevice(const NdisuioDevice&) = delete;
    NdisuioDevice& operator=(const NdisuioDevice&) = delete;

    std::vector<AdapterBinding> EnumerateBindings();
    bool OpenAdapter(const std::string& deviceName);
    // Triggers a scan and reads the adapter's whole list, whether or not the
    // trigger was accepted; empty when the list cannot be read.
    std::vector<WifiScanEntry> ScanNetworks();

    // One OID request: the Oid in the first four bytes, its data after it; the
    // buffer goes to the driver and comes back in place. True on success;
    // lastOk is left alone.
    bool QueryOidValue(std::span<std::uint8_t> request);
    bool SetOidValue(std::span<std::uint8_t> request);

    // Given a request's errno (0 for success): true, with the text kept, when it failed.
    bool RecordFailure(int outcome);
    std::string LastErrorText() const { return lastError; }
    bool LastOk() const { return lastOk; }
    std::uint32_t BytesReturned() const { return bytesReturned; }

private:
    int Request(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output, std::uint32_t outputSize);

    static constexpr std::size_t kScanBufferSize = 8192;

    std::unique_ptr<DeviceControl> deviceHandle;
    bool deviceOpen = false;
    bool lastOk = false;
    std::uint32_t bytesReturned = 0;
    std::string lastError;
    std::vector<std::uint8_t> scanBuffer = std::vector<std::uint8_t>(kScanBufferSize);
};

}  // namespace trawlet
