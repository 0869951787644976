#pragma once

// Flows a receive thread did not find in the flow table, on their way to
// the resolver: one producer (that receive thread), one consumer (the
// resolver). A full ring drops the request and counts it; the flow's next
// packet asks again.

#include "programs/FlowKey.h"
#include "programs/SpscRing.h"

namespace trawlet {

using FlowMissQueue = SpscRing<FlowKey, 4096>;

}  // namespace trawlet
