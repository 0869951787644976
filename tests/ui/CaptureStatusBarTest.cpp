/*
 * Checks the status bar's field texts against a table of counter sets. Each set goes into a fresh
 * bar, and the result is compared with the label texts expected, in display order. The table
 * covers a zero start, rounding of the rate, the extra Paused field, the largest unsigned 64-bit
 * counts, and a NaN rate with a negative network count, both of which show as 0. A second test
 * uses one bar and checks that the Paused field comes and goes with the paused flag.
 */
#include "app/CaptureStatusBar.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trawlet {
namespace {

// One table row: the test name, the counters given to the bar, and the texts expected. Read
// against those texts, the counters run seen, listed, dropped, rate, paused, networks.
struct StatusCase {
    const char* name;
    CaptureCounters counters;
    QStringList texts;
};

class StatusBarTexts : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusBarTexts, OneLabelledFieldPerCount)
{
    CaptureStatusBar bar;
    bar.SetCounters(GetParam().counters);
    EXPECT_EQ(bar.FieldTexts(), GetParam().texts);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, StatusBarTexts,
    ::testing::Values(
        StatusCase{"Start", {}, {"Seen: 0", "Listed: 0", "Dropped by kernel: 0", "Per second: 0", "Networks: 0"}},
        StatusCase{"Running",
                   {565082, 1000, 17, 2499.6, false, 134},
                   {"Seen: 565082", "Listed: 1000", "Dropped by kernel: 17", "Per second: 2500", "Networks: 134"}},
        StatusCase{"Paused",
                   {565082, 1000, 0, 0.4, true, 3},
                   {"Seen: 565082", "Listed: 1000", "Dropped by kernel: 0", "Per second: 0", "Paused", "Networks: 3"}},
        StatusCase{"Largest",
                   {kMax, kMax, kMax, 1e7, false, 2147483647},
                   {"Seen: 18446744073709551615", "Listed: 18446744073709551615",
                    "Dropped by kernel: 18446744073709551615", "Per second: 10000000", "Networks: 2147483647"}},
        StatusCase{"NoRateYet",
                   {1, 1, 0, std::nan(""), false, -1},
                   {"Seen: 1", "Listed: 1", "Dropped by kernel: 0", "Per second: 0", "Networks: 0"}}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// "Paused" comes and goes with the pause; the other fields stay labelled
// for a screen reader by their own text.
TEST(StatusBar, PausedShowsOnlyWhilePaused)
{
    CaptureStatusBar bar;
    // The bar is shown so that isVisible reports each label's own state; on a hidden bar every
    // child reports not visible.
    bar.show();
    CaptureCounters counters{10, 10, 0, 5, true, 1};
    bar.SetCounters(counters);
    ASSERT_TRUE(bar.FieldTexts().contains("Paused"));
    counters.paused = false;
    counters.seen = 11;
    bar.SetCounters(counters);
    EXPECT_FALSE(bar.FieldTexts().contains("Paused"));
    EXPECT_EQ(bar.FieldTexts().front(), "Seen: 11");
    int shown = 0;
    // Every visible label must carry one of the reported texts, and exactly five are visible once
    // unpaused, so the Paused label is hidden and not just emptied.
    for (const QLabel* field : bar.findChildren<QLabel*>()) {
        if (field->isVisible()) {
            ++shown;
            EXPECT_TRUE(bar.FieldTexts().contains(field->text()));
        }
    }
    EXPECT_EQ(shown, 5);
}

}  // namespace
}  // namespace trawlet
