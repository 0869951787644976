#pragma once

// The texts a packet row shows for its program: the column names the
// sender's program when the sender is a local socket, else the receiver's;
// the tooltip names both ends.

#include <string>

#include "programs/FlowTable.h"
#include "programs/ProgramDirectory.h"

namespace trawlet {

struct ProgramLabels {
    std::string column;   // "name (PID)", "[user]", "?" or "…" while pending
    std::string tooltip;  // "From: ...\nTo: ..."
};

// `senderIsA`: the packet went from the flow's end A to end B. An Absent
// lookup reads as "?": the caller asks again while it waits, and settles
// for this once it stops waiting.
ProgramLabels LabelsOf(const FlowLookup& lookup, bool senderIsA, const ProgramDirectory& directory);

}  // namespace trawlet
