#pragma once

#include <cstdint>
#include <span>

namespace trawlet {

// One row or column of a splitter, in pixels.
struct PaneTrack {
    std::int32_t minimum = 0;
    std::int32_t ideal = 0;
    std::int32_t current = 0;
};

// Shares `available` pixels among the tracks, with `gap` pixels between two
// neighbours. Every track but the last gets its ideal size (none when the
// ideal is below the minimum); the last takes the rest. A track that no
// longer fits its minimum is hidden and its space goes to the one before it.
void ShareOut(std::span<PaneTrack> tracks, std::int32_t available, std::int32_t gap);

}  // namespace trawlet
