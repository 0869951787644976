/*
 * Holds the adapter's twelve 802.11 counters, each zero until filled and compared member by
 * member.
 */
#pragma once

#include <cstdint>

namespace trawlet {

// The adapter's 802.11 counters, the low 32 bits of each.
struct WifiStatistics {
    // The fields are in alphabetical order, not the driver's; WifiProperties::QueryStatistics maps
    // each reply counter to its field by pointer.
    std::uint32_t ackFailureCount = 0;
    std::uint32_t failedCount = 0;
    std::uint32_t fcsErrorCount = 0;
    std::uint32_t frameDuplicateCount = 0;
    std::uint32_t multicastReceivedFrameCount = 0;
    std::uint32_t multicastTransmittedFrameCount = 0;
    std::uint32_t multipleRetryCount = 0;
    std::uint32_t receivedFragmentCount = 0;
    std::uint32_t retryCount = 0;
    std::uint32_t rtsFailureCount = 0;
    std::uint32_t rtsSuccessCount = 0;
    std::uint32_t transmittedFragmentCount = 0;

    bool operator==(const WifiStatistics&) const = default;
};

}  // namespace trawlet
