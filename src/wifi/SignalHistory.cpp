/*
 * Keeps, per network, a fixed ring of RSSI samples, and the list of those networks. Take ages the
 * history first, then finds or adds a track by MAC text for each heard entry and appends a sample.
 * Age drops tracks unheard within the keep window and trims older samples from the rest. Version
 * counts changes so views can skip redraws.
 */
#include "wifi/SignalHistory.h"

#include <algorithm>

#include "wifi/WifiSecurity.h"

namespace trawlet {

SignalTrack::SignalTrack(std::string macText, std::int64_t nowMs)
    : macText(std::move(macText)), lastHeardMs(nowMs), samples(kSamples)
{
}

void SignalTrack::Hear(const WifiScanEntry& entry, std::int64_t nowMs)
{
    ssid = DisplaySsid(entry.ssid);
    rssi = entry.rssi;
    // DSConfig is in kHz, so 2437000 becomes 2437 MHz.
    frequencyMhz = entry.configuration.dsConfig / 1000;
    span = WifiChannelSpanOfBssidExIes(entry.configuration.dsConfig, entry.ies);
    lastHeardMs = nowMs;
    // A full ring overwrites its oldest sample: first advances and count drops, so the new one
    // takes the freed slot.
    if (count == kSamples) {
        first = (first + 1) % kSamples;
        --count;
    }
    // The slot after the newest, wrapping round: with first 719 and count 1 it is slot 0.
    samples[(first + count) % kSamples] = {nowMs, entry.rssi};
    ++count;
}

void SignalTrack::DropBefore(std::int64_t ms)
{
    while (count > 0 && samples[first].ms < ms) {
        first = (first + 1) % kSamples;
        --count;
    }
}

void SignalHistory::Take(const std::vector<WifiScanEntry>& scan, std::int64_t nowMs)
{
    Age(nowMs);
    for (const WifiScanEntry& entry : scan) {
        // Only a negative RSSI counts as heard.
        if (entry.rssi >= 0)
            continue;
        auto track = std::find_if(tracks.begin(), tracks.end(),
                                  [&](const SignalTrack& known) { return known.MacText() == entry.macText; });
        if (track == tracks.end()) {
            tracks.emplace_back(entry.macText, nowMs);
            track = tracks.end() - 1;
        }
        track->Hear(entry, nowMs);
    }
    ++version;
}

void SignalHistory::Age(std::int64_t nowMs)
{
    const std::int64_t oldest = nowMs - kKeepMs;
    const auto before = tracks.size();
    std::erase_if(tracks, [&](const SignalTrack& track) { return track.LastHeardMs() < oldest; });
    for (SignalTrack& track : tracks)
        track.DropBefore(oldest);
    // Trimming only samples leaves the version alone here; Take bumps it anyway.
    if (tracks.size() != before)
        ++version;
}

const SignalTrack* SignalHistory::Find(const std::string& macText) const
{
    const auto found = std::find_if(tracks.begin(), tracks.end(),
                                    [&](const SignalTrack& track) { return track.MacText() == macText; });
    return found == tracks.end() ? nullptr : &*found;
}

}  // namespace trawlet
