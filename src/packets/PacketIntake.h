#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/ReceivedDatagram.h"
#include "filters/FilterSet.h"
#include "filters/RuleCopy.h"
#include "packets/CapturedPacket.h"
#include "programs/ProgramTraffic.h"

namespace trawlet {

class PacketStore;
class TrafficHistory;
class ProgramWatch;

// Decodes each IPv4 datagram a listener receives, applies the IP and port
// rules it owns and hands an accepted TCP or UDP packet to the store. The
// window thread edits the rules meanwhile (each rule list locks itself).
//
// The receive thread gathers the packets of one ring block and hands them to
// the store together: the store's locks and its observers are then taken
// once per block, not once per packet.
//
// With a program watch, the receive thread also shows it every TCP and UDP
// datagram, filtered or not: a DNS reply's names are learned at once, and
// its flow and size go to the watch's resolver with the block's others
// (a flow's datagrams of one second as one sample), which names the flow
// and counts it for the Programs window. Take (a file being read)
// shows it nothing: a file's packets are no sockets of this machine.
class PacketIntake final {
public:
    // The most packets gathered before they go to the store.
    static constexpr std::size_t kBatchSize = 256;

    FilterSet& Filters() { return filters; }
    const FilterSet& Filters() const { return filters; }
    // Before capture starts; null: none.
    void WatchPrograms(ProgramWatch* watch) { programs = watch; }

    // `datagram.count` may be 0 or -1, or more than the buffer holds for an
    // offload super-packet. Headers are found by their own length fields;
    // the payload is what follows them up to the datagram's end, padding
    // never counted. Header bytes beyond the buffer read as zero; nothing
    // outside it is ever read.
    // Take hands an accepted packet to the store at once, and may run on
    // several threads.
    void Take(const ReceivedDatagram& datagram, PacketStore& store) const;
    // The receive thread's way: as Take, but the packet waits with the
    // others gathered until HandOver (or until kBatchSize are gathered).
    // One thread at a time; HandOver with the same store before another.
    void Gather(const ReceivedDatagram& datagram, PacketStore& store);
    void HandOver(PacketStore& store);

    // Every datagram Take was given (a receive that brought nothing is none),
    // accepted or not.
    std::uint64_t Seen() const { return seen.load(std::memory_order_relaxed); }

    // Where every datagram seen is counted as well, for the traffic graph;
    // set before the listeners start.
    void SetTrafficHistory(TrafficHistory* history) { traffic = history; }

private:
    // Fills `packet` for an accepted datagram; false for one the rules drop
    // or that is neither TCP nor UDP.
    // `sample` (the receive thread's way): the datagram's flow and count
    // put there (flow protocol 0: none), what the program watch is shown
    // in `shown`.
    struct Shown {
        std::uint16_t sourcePort = 0;
        std::uint16_t destinationPort = 0;
        std::span<const std::uint8_t> payload;
    };
    // `rules`: the receive thread's copies of the rules (null: the lists).
    struct Rules {
        std::span<const IpFilterRule> ip;
        std::span<const PortFilterRule> port;
    };
    bool Decode(const ReceivedDatagram& datagram, CapturedPacket& packet, TrafficSample* sample, Shown* shown,
                const Rules* rules) const;
    void CountGathered();

    FilterSet filters;
    RuleCopy<IpFilterList, IpFilterRule> ipRules;  // the receive thread's
    RuleCopy<PortFilterList, PortFilterRule> portRules;
    ProgramWatch* programs = nullptr;
    std::array<TrafficSample, kBatchSize> samples{};  // counted at HandOver
    std::size_t sampleCount = 0;
    std::vector<CapturedPacket> gathered;  // its room kept from block to block
    mutable std::atomic<std::uint64_t> seen{0};
    TrafficHistory* traffic = nullptr;
};

}  // namespace trawlet
