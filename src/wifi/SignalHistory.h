#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wifi/WifiChannelWidth.h"
#include "wifi/WifiScanEntry.h"

namespace trawlet {

// One network's signal as heard at each scan, and where it sits in the air
// as last heard.
class SignalTrack final {
public:
    static constexpr std::size_t kSamples = 720;  // ten minutes of scans, and some: older ones give way

    struct Sample {
        std::int64_t ms;  // on the history's clock
        std::int32_t rssi;
    };

    SignalTrack(std::string macText, std::int64_t nowMs);

    const std::string& MacText() const { return macText; }
    const std::string& Ssid() const { return ssid; }
    std::int32_t Rssi() const { return rssi; }
    std::uint32_t FrequencyMhz() const { return frequencyMhz; }
    const WifiChannelSpan& Span() const { return span; }
    std::int64_t LastHeardMs() const { return lastHeardMs; }

    std::size_t SampleCount() const { return count; }
    // Oldest first.
    Sample At(std::size_t index) const { return samples[(first + index) % kSamples]; }

    void Hear(const WifiScanEntry& entry, std::int64_t nowMs);
    void DropBefore(std::int64_t ms);

private:
    std::string macText;
    std::string ssid;
    std::int32_t rssi = 0;
    std::uint32_t frequencyMhz = 0;
    WifiChannelSpan span;
    std::int64_t lastHeardMs;
    std::vector<Sample> samples;  // a ring of kSamples, allocated once
    std::size_t first = 0;
    std::size_t count = 0;
};

// Every network heard in the last ten minutes with its RSSI at every scan.
// A network unheard for ten minutes leaves the history (not the Wi-Fi list or
// its log). On the window thread, fed by the Wi-Fi view with each scan.
class SignalHistory final {
public:
    static constexpr std::int64_t kKeepMs = std::int64_t{10} * 60 * 1000;

    // The entries heard (signal below 0, as the table takes them), on a
    // steady clock in milliseconds; ages the history to `nowMs` first.
    void Take(const std::vector<WifiScanEntry>& scan, std::int64_t nowMs);
    void Age(std::int64_t nowMs);

    // In the order first heard.
    const std::vector<SignalTrack>& Tracks() const { return tracks; }
    const SignalTrack* Find(const std::string& macText) const;
    // Changes whenever the history does, so a picture redraws only then.
    std::uint64_t Version() const { return version; }

private:
    std::vector<SignalTrack> tracks;
    std::uint64_t version = 0;
};

}  // namespace trawlet
