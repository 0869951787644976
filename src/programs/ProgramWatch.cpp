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
      requests(resolver.AddRequester())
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

void ProgramWatch::Observe(const PacketFlow& flow, std::uint16_t sourcePort, std::uint16_t destinationPort,
                           std::span<const std::uint8_t> payload)
{
    resolver.LookUp(requests, flow.key);
    peers.LearnFromPacket(flow.key.protocol, sourcePort, destinationPort, payload);
}

void ProgramWatch::Count(std::span<const TrafficSample> samples)
{
    traffic.Count(samples);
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
