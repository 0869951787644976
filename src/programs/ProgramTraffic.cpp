/*
 * Counts datagrams per flow under one mutex and, on request, gathers those flow counters into one
 * row per program. Count and Remember write the per-flow map, and Rows reads it under the same
 * lock. Rows asks the flow table who owns each flow, and falls back to the owners last seen when
 * the table no longer resolves it. Each counter keeps totals plus the bytes of its current and
 * previous second, and rolls them forward whenever a sample from another second is counted.
 */
#include "programs/ProgramTraffic.h"

#include <map>
#include <set>

namespace trawlet {

namespace {

// Nanoseconds per second: timestamps divided by it give whole-second buckets, e.g. 2'500'000'000
// ns falls in second 2.
constexpr std::int64_t kSecond = 1'000'000'000;

// The flow that stands for all flows beyond the limit: no socket has it.
const FlowKey kOverflow{};

}  // namespace

void ProgramTraffic::Count(const PacketFlow& flow, std::uint32_t bytes, std::int64_t nowNs)
{
    const std::scoped_lock lock(mutex);
    CountLocked(flow, 1, bytes, nowNs);
}

void ProgramTraffic::Count(std::span<const TrafficSample> samples)
{
    if (samples.empty())
        return;
    const std::scoped_lock lock(mutex);
    for (const TrafficSample& sample : samples)
        CountLocked(sample.flow, sample.packets, sample.bytes, sample.timestampNs);
}

void ProgramTraffic::CountLocked(const PacketFlow& flow, std::uint32_t packets, std::uint64_t bytes, std::int64_t nowNs)
{
    const std::int64_t second = nowNs / kSecond;
    auto found = flows.find(flow.key);
    if (found == flows.end())
        found = flows.try_emplace(flows.size() < flowLimit ? flow.key : kOverflow).first;
    Counters& counters = found->second;
    // A sample from another second resets the per-second counts: the old second's bytes are kept
    // as previous only if it was exactly one second earlier. E.g. stored second 10 and a sample in
    // 11 keep second 10's bytes; a sample in 13 leaves previous at 0.
    if (counters.second != second) {
        for (Direction* direction : {&counters.fromA, &counters.fromB}) {
            direction->bytesPreviousSecond = counters.second == second - 1 ? direction->bytesThisSecond : 0;
            direction->bytesThisSecond = 0;
        }
        counters.second = second;
    }
    Direction& direction = flow.senderIsA ? counters.fromA : counters.fromB;
    direction.packets += packets;
    direction.bytes += bytes;
    direction.bytesThisSecond += bytes;
    // The max keeps lastSeen from moving back when samples arrive out of time order.
    counters.lastSeenNs = std::max(counters.lastSeenNs, nowNs);
}

void ProgramTraffic::Remember(const FlowKey& key, const FlowOwners& owners)
{
    const std::scoped_lock lock(mutex);
    const auto found = flows.find(key);
    // Only flows already counted are annotated; an unknown key is ignored.
    if (found != flows.end())
        found->second.known = owners;
}

void ProgramTraffic::Clear()
{
    const std::scoped_lock lock(mutex);
    flows.clear();
}

std::vector<ProgramTrafficRow> ProgramTraffic::Rows(const FlowTable& table, const ProgramDirectory& directory,
                                                    std::int64_t nowNs) const
{
    struct Gathered {
        ProgramTrafficRow row;
        std::set<std::uint32_t> peers;
    };
    std::map<ProgramId, Gathered> programs;
    const std::int64_t second = nowNs / kSecond;
    // Bytes of the last whole second before `second`: bytesPreviousSecond if the counters already
    // rolled into this second, bytesThisSecond if they stopped one second ago, else 0. E.g. now in
    // second 20 and counters at 19 with 500 bytes gives 500.
    const auto lastSecond = [&](const Counters& counters, const Direction& direction) -> std::uint64_t {
        if (counters.second == second)
            return direction.bytesPreviousSecond;
        return counters.second == second - 1 ? direction.bytesThisSecond : 0;
    };
    // `from` is what the program's end sent, `to` what it received.
    const auto add = [&](ProgramId id, const Counters& counters, const Direction& from, const Direction& to,
                         std::uint32_t peer, bool sends) {
        Gathered& gathered = programs[id];
        ProgramTrafficRow& row = gathered.row;
        // `sends` is false for pending and unowned flows, so both directions count once, as in,
        // for the placeholder.
        if (sends) {
            row.packetsOut += from.packets;
            row.bytesOut += from.bytes;
            row.bytesLastSecond += lastSecond(counters, from);
        }
        row.packetsIn += to.packets;
        row.bytesIn += to.bytes;
        row.bytesLastSecond += lastSecond(counters, to);
        row.lastSeenNs = std::max(row.lastSeenNs, counters.lastSeenNs);
        gathered.peers.insert(peer);
    };

    const std::scoped_lock lock(mutex);
    for (const auto& [key, counters] : flows) {
        // The overflow entry has no table entry; it is treated as resolved with no owner on either
        // end, so its traffic goes under kProgramNone.
        FlowLookup lookup =
            key == kOverflow ? FlowLookup{FlowState::Resolved, {kProgramNone, kProgramNone}} : table.Lookup(key);
        // A resolved lookup refreshes `known` (mutable, so this works in a const method); an
        // unresolved one falls back to it, so a flow whose entry expired keeps its last owners.
        if (lookup.state == FlowState::Resolved)
            counters.known = lookup.owners;
        else if (counters.known)
            lookup = {FlowState::Resolved, *counters.known};
        if (lookup.state != FlowState::Resolved) {
            add(kProgramPending, counters, {}, counters.fromA, key.addressB, false);
            add(kProgramPending, counters, {}, counters.fromB, key.addressA, false);
            continue;
        }
        const ProgramId a = lookup.owners.a;
        const ProgramId b = lookup.owners.b;
        if (a == kProgramNone && b == kProgramNone) {
            add(kProgramNone, counters, {}, counters.fromA, key.addressB, false);
            add(kProgramNone, counters, {}, counters.fromB, key.addressA, false);
            continue;
        }
        // With owners on both ends (loopback) the flow is added once from each end's view; an end
        // without an owner adds nothing of its own.
        if (a != kProgramNone)
            add(a, counters, counters.fromA, counters.fromB, key.addressB, true);
        if (b != kProgramNone)
            add(b, counters, counters.fromB, counters.fromA, key.addressA, true);
    }

    std::vector<ProgramTrafficRow> rows;
    rows.reserve(programs.size());
    for (auto& [id, gathered] : programs) {
        ProgramTrafficRow row = gathered.row;
        row.id = id;
        row.peers = gathered.peers.size();
        // A process owner shows its bare name; other identities their Text; ids the directory does
        // not find its TextOf.
        if (const ProgramIdentity* identity = directory.Find(id)) {
            row.program = identity->pid > 0 ? identity->name : identity->Text();
            row.pid = identity->pid;
            row.user = identity->user;
        } else {
            row.program = directory.TextOf(id);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace trawlet
