/*
 * Checks ShareOut against a table of cases. Each case copies its tracks (minimum, ideal) and
 * shares the given space out with a 6-pixel gap between tracks. It then compares every track's
 * resulting current size with the expected list.
 */
#include "ui/PaneShareOut.h"

#include <gtest/gtest.h>

#include <vector>

namespace trawlet {
namespace {

struct ShareCase {
    const char* name;
    std::vector<PaneTrack> tracks;  // minimum and ideal; current is the output
    std::int32_t available;
    std::vector<std::int32_t> expected;
};

// The gap is 6: 200 + 6 + 592 = 798, and for three rows 400 - 100 - 6 - 50 - 6 = 238. Where the
// last track gets no room, the table expects the first to get 4 less than the space: 100 gives 96,
// 150 gives 146, 104 gives 100.
const ShareCase kCases[] = {
    {"ideal first, the rest to the last", {{20, 200}, {0, 0}}, 798, {200, 592}},
    {"narrow: the first is cut, the last hidden", {{20, 200}, {0, 0}}, 100, {96, 0}},
    {"last below its minimum hands its space back", {{20, 140}, {20, 0}}, 150, {146, 0}},
    {"ideal below minimum hides the track from the start", {{20, 10}, {0, 0}}, 300, {0, 294}},
    {"negative space counts as none", {{20, 200}, {0, 0}}, -5, {0, 0}},
    {"no space at all", {{0, 50}, {0, 0}}, 0, {0, 0}},
    {"three rows", {{20, 100}, {20, 50}, {0, 0}}, 400, {100, 50, 238}},
    {"space ends inside a gap", {{0, 100}, {0, 0}}, 104, {100, 0}},
};

TEST(PaneShareOut, Table)
{
    for (const ShareCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<PaneTrack> tracks = c.tracks;
        ShareOut(tracks, c.available, 6);
        std::vector<std::int32_t> sizes;
        for (const PaneTrack& t : tracks)
            sizes.push_back(t.current);
        EXPECT_EQ(sizes, c.expected);
    }
}

}  // namespace
}  // namespace trawlet
