/*
 * Turns a flow lookup and the packet's direction into column and tooltip text, using the
 * directory's text for each end.
 */
#include "programs/ProgramLabels.h"

namespace trawlet {

ProgramLabels LabelsOf(const FlowLookup& lookup, bool senderIsA, const ProgramDirectory& directory)
{
    if (lookup.state == FlowState::Pending) {
        const std::string pending = directory.TextOf(kProgramPending);
        return {pending, pending};
    }
    if (lookup.state == FlowState::Absent)
        return {"?", "?"};
    const ProgramId sender = senderIsA ? lookup.owners.a : lookup.owners.b;
    const ProgramId receiver = senderIsA ? lookup.owners.b : lookup.owners.a;
    const std::string from = directory.TextOf(sender);
    const std::string to = directory.TextOf(receiver);
    // E.g. with owners a = none, b = 7 and senderIsA, the column shows id 7, because the sender
    // has no local socket.
    return {sender != kProgramNone ? from : to, "From: " + from + "\nTo: " + to};
}

}  // namespace trawlet
