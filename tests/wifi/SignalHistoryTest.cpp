/*
 * Tests SignalHistory, which turns each scan's entries, taken with a time in milliseconds, into
 * one track of RSSI samples per MAC text. Age and later calls to Take drop samples, and whole
 * tracks, unheard for more than ten minutes. Each track keeps at most kSamples samples, oldest
 * first.
 */
#include "wifi/SignalHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlet {
namespace {

// In Take an rssi of 0 counts as not heard, as network C shows, and an empty ssid is shown as
// "(hidden)".
WifiScanEntry Heard(const std::string& mac, std::int32_t rssi, const std::string& ssid = "net")
{
    WifiScanEntry entry;
    entry.macText = mac;
    entry.rssi = rssi;
    entry.ssid = ssid;
    entry.configuration.dsConfig = 2412000;
    return entry;
}

std::vector<std::int32_t> Rssis(const SignalTrack& track)
{
    std::vector<std::int32_t> out;
    // Samples run oldest first, so the vector reads in scan order.
    for (std::size_t i = 0; i < track.SampleCount(); ++i)
        out.push_back(track.At(i).rssi);
    return out;
}

constexpr std::int64_t kMinute = 60 * 1000;

TEST(SignalHistory, KeepsEachNetworksSignalAtEveryScan)
{
    SignalHistory history;
    history.Take({Heard("A", -40), Heard("B", -70, "")}, 0);
    history.Take({Heard("A", -42), Heard("C", 0)}, 2000);  // no signal: not heard
    history.Take({Heard("B", -71, ""), Heard("A", -45)}, 4000);

    ASSERT_EQ(history.Tracks().size(), 2u);
    // Tracks keep the order networks were first heard, so A comes before B.
    EXPECT_EQ(history.Tracks()[0].MacText(), "A");
    EXPECT_EQ(Rssis(history.Tracks()[0]), (std::vector<std::int32_t>{-40, -42, -45}));
    EXPECT_EQ(history.Tracks()[0].At(1).ms, 2000);
    EXPECT_EQ(Rssis(*history.Find("B")), (std::vector<std::int32_t>{-70, -71}));
    EXPECT_EQ(history.Find("B")->Ssid(), "(hidden)");
    EXPECT_EQ(history.Find("C"), nullptr);
}

TEST(SignalHistory, AgesSamplesAndNetworksAfterTenMinutes)
{
    SignalHistory history;
    history.Take({Heard("A", -40), Heard("B", -60)}, 0);
    history.Take({Heard("A", -41)}, 5 * kMinute);
    const std::uint64_t before = history.Version();

    // B was last heard ten minutes ago to the millisecond: still kept.
    history.Age(10 * kMinute);
    EXPECT_NE(history.Find("B"), nullptr);
    EXPECT_EQ(Rssis(*history.Find("A")), (std::vector<std::int32_t>{-40, -41}));

    history.Age(10 * kMinute + 1);
    EXPECT_EQ(history.Find("B"), nullptr) << "unheard for ten minutes";
    EXPECT_EQ(Rssis(*history.Find("A")), (std::vector<std::int32_t>{-41})) << "its older sample gone";
    // Version differs once aging has removed B and A's first sample.
    EXPECT_NE(history.Version(), before);

    // Heard again: a new track from now on.
    history.Take({Heard("B", -65)}, 11 * kMinute);
    EXPECT_EQ(Rssis(*history.Find("B")), (std::vector<std::int32_t>{-65}));
    // An empty scan still ages: A, last heard at 5 minutes, is more than ten minutes old at 15
    // minutes plus 1 ms, while B, heard at 11 minutes, stays.
    history.Take({}, 15 * kMinute + 1);
    EXPECT_EQ(history.Find("A"), nullptr);
    EXPECT_NE(history.Find("B"), nullptr);
}

TEST(SignalHistory, ATrackHoldsAFixedNumberOfSamples)
{
    SignalHistory history;
    const auto total = static_cast<std::int64_t>(SignalTrack::kSamples) + 5;
    for (std::int64_t i = 0; i < total; ++i)
        history.Take({Heard("A", static_cast<std::int32_t>(-(i % 90)) - 1)}, i * 100);
    const SignalTrack& track = history.Tracks()[0];
    ASSERT_EQ(track.SampleCount(), SignalTrack::kSamples);
    // kSamples + 5 samples were taken, so the five oldest, at 0 to 400 ms, gave way and the first
    // kept one is at 500.
    EXPECT_EQ(track.At(0).ms, 500) << "the oldest gave way";
    EXPECT_EQ(track.At(SignalTrack::kSamples - 1).ms, (total - 1) * 100);
}

}  // namespace
}  // namespace trawlet
