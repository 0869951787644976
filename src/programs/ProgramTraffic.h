#pragma once

// Packets and bytes per program, in and out. Every datagram the intake
// sees, filtered or not, is counted by flow, on the resolver's thread (a
// short lock per batch, an allocation only for a new flow); the Programs window asks for rows once a second, and
// only then are flows gathered under their programs, as the flow table
// names them at that moment (a flow still being resolved under "…").
//
// A datagram counts as out for the program of its sender's socket and as in
// for the program of its receiver's (a loopback datagram between two
// programs counts for both); a datagram with no local socket on either end
// counts as in for "?". Counts run from construction or the last Clear; a
// flow whose entry has left the table since (its socket closed) still
// counts for the programs it was last known to belong to.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "programs/FlowKey.h"
#include "programs/FlowTable.h"
#include "programs/ProgramDirectory.h"

namespace trawlet {

// Datagrams of one flow and direction within one second, as a receive
// thread gathers them for Count: their number, bytes and the latest time.
struct TrafficSample {
    PacketFlow flow;
    std::uint64_t bytes = 0;
    std::int64_t timestampNs = 0;
    std::uint32_t packets = 1;
};

struct ProgramTrafficRow {
    ProgramId id = kProgramPending;
    std::string program;  // the name, "[user]", "?" or "…"
    int pid = 0;          // 0: not a process
    std::string user;
    std::uint64_t packetsIn = 0, packetsOut = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;
    std::uint64_t bytesLastSecond = 0;  // in and out, in the last whole second
    std::size_t peers = 0;              // distinct addresses at the other ends
    std::int64_t lastSeenNs = 0;
};

class ProgramTraffic final {
public:
    // Beyond `flowLimit` flows, new ones are counted together under "?".
    explicit ProgramTraffic(std::size_t flowLimit = 65536) : flowLimit(flowLimit) {}

    // Any receive thread.
    void Count(const PacketFlow& flow, std::uint32_t bytes, std::int64_t nowNs);
    // The same for many datagrams, under one lock.
    void Count(std::span<const TrafficSample> samples);
    // The owners a flow was found to have (the resolver, as it publishes
    // them): its counts stay with them once its entry leaves the table.
    void Remember(const FlowKey& key, const FlowOwners& owners);
    void Clear();

    // One row per program, in the order of their ids.
    std::vector<ProgramTrafficRow> Rows(const FlowTable& table, const ProgramDirectory& directory,
                                        std::int64_t nowNs) const;

private:
    struct Direction {
        std::uint64_t packets = 0;
        std::uint64_t bytes = 0;
        std::uint64_t bytesThisSecond = 0;
        std::uint64_t bytesPreviousSecond = 0;
    };
    struct Counters {
        Direction fromA, fromB;
        std::int64_t second = 0;
        std::int64_t lastSeenNs = 0;
        // The owners the flow table last gave, kept for when its entry has
        // gone (the socket closed, the flow idle): the counts stay with the
        // program that made them.
        mutable std::optional<FlowOwners> known;
    };

    void CountLocked(const PacketFlow& flow, std::uint32_t packets, std::uint64_t bytes, std::int64_t nowNs);

    std::size_t flowLimit;
    mutable std::mutex mutex;
    std::unordered_map<FlowKey, Counters, FlowKeyHash> flows;
};

}  // namespace trawlet
