/*
 * Divides a splitter's pixels among its tracks in two passes: the first sets every track but the
 * last to its ideal size, the second walks them in order, cutting each down to what is left and
 * taking a gap after each but the last.
 */
#include "ui/PaneShareOut.h"

#include <limits>

namespace trawlet {

void ShareOut(std::span<PaneTrack> tracks, std::int32_t available, std::int32_t gap)
{
    if (tracks.empty())
        return;
    std::int32_t left = available < 0 ? 0 : available;
    const std::size_t last = tracks.size() - 1;

    for (std::size_t i = 0; i < last; ++i) {
        PaneTrack& t = tracks[i];
        if (t.ideal < t.minimum)
            t.ideal = 0;  // too small to show
        t.current = t.ideal;
    }
    // The largest value, so the second pass cuts the last track down to whatever remains: ideal
    // 100, 250 pixels and gap 6 give 100, then 144.
    tracks[last].current = std::numeric_limits<std::int32_t>::max();

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        PaneTrack& t = tracks[i];
        if (left == 0) {
            t.current = 0;
            continue;
        }
        if (i > 0 && left < t.minimum) {
            // No room for this one: hide it and give the rest to its neighbour.
            t.current = 0;
            tracks[i - 1].current += left + 2;
            left = 0;
        } else if (t.current != 0) {
            if (left < t.current) {
                t.current = left;
                left = 0;
            } else {
                left -= t.current;
            }
        }
        if (i != last) {
            if (left > gap) {
                left -= gap;
            } else {
                t.current += left;
                if (t.current > gap - 2)
                    t.current -= gap - 2;
                left = 0;
            }
        }
    }
}

}  // namespace trawlet
