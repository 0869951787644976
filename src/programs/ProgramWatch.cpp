#include "programs/ProgramWatch.h"

#include <unistd.h>

#include <cstdio>

namespace trawlet {

namespace {

// The kernel's diagnostics unless the caller answers itself.
SocketOwnerSource& SourceOf(SocketOwnerSource* given, std::unique_ptr<SocketOwnerLookup>& own)
{
    if (given != nullptr)
        return *given;
    own = std::make_unique<SocketOwnerLookup>();
    return *own;
}

}  // namespace

ProgramWatch::ProgramWatch(SocketOwnerSource* sockets, ProgramResolverLimits limits)
    : index(geteuid(), limits.minimumRescan),
      resolver(flows, programs, SourceOf(sockets, ownLookup), index, geteuid(), limits),
      samples(resolver.AddSampler(traffic))
{
}

ProgramWatch::~ProgramWatch()
{
    Stop();
}

void ProgramWatch::Start()
{
    if (!resolver.IsRunning() && !resolver.Start())
        std::fprintf(stderr, "trawlet: cannot start the thread that names programs\n");
}

void ProgramWatch::Stop()
{
    resolver.Stop();
}

std::size_t ProgramWatch::Count(std::span<const TrafficSample> given)
{
    std::size_t pushed = 0;
    bool fresh = false;
    while (pushed < given.size() && samples.Push(given[pushed])) {
        // A flow not among those seen lately may be a socket about to close
        // (a DNS query): the resolver is woken for it at once.
        const std::size_t hash = FlowKeyHash{}(given[pushed].flow.key) | 1;
        std::size_t& seen = recent[hash % recent.size()];
        fresh = fresh || seen != hash;
        seen = hash;
        ++pushed;
    }
    // Known flows wait for the resolver's next look, unless they pile up.
    if (fresh || samples.Size() > FlowSampleQueue::kCapacity / 4)
        resolver.Nudge();
    return pushed;
}

ProgramLabels ProgramWatch::Labels(const PacketFlow& flow) const
{
    return LabelsOf(flows.Lookup(flow.key), flow.senderIsA, programs);
}

std::vector<ProgramTrafficRow> ProgramWatch::TrafficRows(std::int64_t nowNs) const
{
    return traffic.Rows(flows, programs, nowNs);
}

}  // namespace trawlet
