#pragma once

// Everything that names the programs and peers behind packets, in one
// place: the flow table and its resolver (with the socket diagnostics and
// the /proc index it asks), the names learned from DNS replies, the service
// names of ports and the traffic per flow. The intake feeds it from the
// receive thread (Observe, Count); the packet list and the Programs window
// read it on the window thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "programs/FlowKey.h"
#include "programs/FlowTable.h"
#include "programs/PeerNames.h"
#include "programs/ProcSocketIndex.h"
#include "programs/ProgramDirectory.h"
#include "programs/ProgramLabels.h"
#include "programs/ProgramResolver.h"
#include "programs/ProgramTraffic.h"
#include "programs/ServiceNames.h"
#include "programs/SocketOwnerLookup.h"

namespace trawlet {

class ProgramWatch final {
public:
    // `sockets`: where the resolver asks about sockets (the kernel's
    // diagnostics when null).
    explicit ProgramWatch(SocketOwnerSource* sockets = nullptr, ProgramResolverLimits limits = {});
    ~ProgramWatch();
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    // The resolver's thread: started before capture, stopped after it.
    void Start();
    void Stop();

    // The receive thread (one at a time): a DNS reply's names are learned
    // (nothing else is done here, and nothing waits or allocates, except
    // for learning a name).
    void Observe(const PacketFlow& flow, std::uint16_t sourcePort, std::uint16_t destinationPort,
                 std::span<const std::uint8_t> payload)
    {
        peers.LearnFromPacket(flow.key.protocol, sourcePort, destinationPort, payload);
    }
    // The same thread, once per block: its samples handed to the resolver,
    // which counts them and names their flows. Returns how many it took;
    // the rest did not fit (the resolver is far behind) and are dropped, as
    // the resolver's statistics say.
    std::size_t Count(std::span<const TrafficSample> samples);

    // The window thread.
    ProgramLabels Labels(const PacketFlow& flow) const;
    FlowLookup Lookup(const PacketFlow& flow) const { return flows.Lookup(flow.key); }
    std::vector<ProgramTrafficRow> TrafficRows(std::int64_t nowNs) const;
    void ClearTraffic() { traffic.Clear(); }

    PeerNames& Peers() { return peers; }
    ServiceNames& Services() { return services; }
    const FlowTable& Flows() const { return flows; }
    const ProgramDirectory& Programs() const { return programs; }
    ProgramResolver& Resolver() { return resolver; }

private:
    FlowTable flows;
    ProgramDirectory programs;
    std::unique_ptr<SocketOwnerLookup> ownLookup;
    ProcSocketIndex index;
    ProgramTraffic traffic;
    ProgramResolver resolver;
    FlowSampleQueue& samples;
    std::array<std::size_t, 256> recent{};  // the receive thread's: flows seen lately, by hash
    PeerNames peers;
    ServiceNames services;
};

}  // namespace trawlet
