#pragma once

// Names the programs behind flows, on a thread of its own, so that the
// receive threads never wait for the kernel or for /proc. A receive thread
// hands over samples of what it saw (AddSampler); the resolver counts them
// and requests the flows it does not know, so the receive thread touches
// neither the table nor the counts. The resolver turns requests into pending
// entries, asks the socket diagnostics about both ends of each flow, finds
// the processes by inode, and publishes both ends' owners in the table once.
//
// Limits, so that a port scan or a flood of new flows does not become a
// flood of questions: at most `queriesPerSecond` diagnostics questions (two
// per flow, one per end), bursts of `burst`; a /proc rescan at most every
// `minimumRescan`; at most `pendingLimit` flows waiting, more are not taken
// (their next packet asks again); a flow still unanswered after `giveUpAfter`
// is published with what is known ("?" for an end never asked).
//
// Expiry: once a second the resolver walks the table. An entry whose ends
// have no socket ("?") goes after `recheckAfter`, so that a socket opened
// later on the same ports is found; an entry no packet used for
// `idleExpiry` goes; the others are asked about again every `recheckAfter`
// with the questions left over from new flows, and go when their socket has
// closed or is another one now.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "capture/WorkerThread.h"
#include "programs/FlowTable.h"
#include "programs/ProcSocketIndex.h"
#include "programs/ProgramDirectory.h"
#include "programs/ProgramTraffic.h"
#include "programs/SocketOwnerLookup.h"
#include "programs/SpscRing.h"
#include "programs/TokenBucket.h"
#include "programs/UserNames.h"

namespace trawlet {

// Samples of what a receive thread saw, on their way to the resolver.
using FlowSampleQueue = SpscRing<TrafficSample, 16384>;

struct ProgramResolverLimits {
    double queriesPerSecond = 2000;
    double burst = 200;
    std::chrono::milliseconds minimumRescan{250};
    std::chrono::milliseconds giveUpAfter{2000};
    std::chrono::milliseconds recheckAfter{2000};
    std::chrono::milliseconds idleExpiry{10000};
    std::size_t pendingLimit = 8192;
};

struct ProgramResolverStats {
    std::uint64_t queries = 0;         // diagnostics questions asked
    std::uint64_t scans = 0;           // /proc rebuilds
    std::uint64_t samplesDropped = 0;  // a receive thread's samples did not fit
    std::uint64_t flowsRefused = 0;    // too many pending, or the table full
    std::uint64_t flowsNamed = 0;      // published with a program or user on an end
    std::uint64_t flowsUnnamed = 0;    // published with no socket on either end
    std::uint64_t flowsGivenUp = 0;    // published at the time limit
    std::uint64_t expired = 0;         // entries removed by the walk
};

class ProgramResolver final : public WorkerThread {
public:
    using Clock = std::chrono::steady_clock;

    // `sockets` and `index` are used on the resolver's thread only once it
    // runs. `uid`: whose processes may be named (the others' sockets show
    // their user).
    ProgramResolver(FlowTable& table, ProgramDirectory& directory, SocketOwnerSource& sockets, ProcSocketIndex& index,
                    std::uint32_t uid, ProgramResolverLimits limits = {});
    ~ProgramResolver() override;

    // Before Start, one per receive thread: its queue of samples, counted
    // into `traffic` on the resolver's thread.
    FlowSampleQueue& AddSampler(ProgramTraffic& traffic);
    // After a receive thread pushed samples of a flow it had not seen
    // lately: the resolver wakes if it sleeps. Samples of known flows need
    // no nudge; they are taken within a tenth of a second.
    void Nudge();

    ProgramResolverStats Stats() const;

protected:
    void Run() override;
    void Interrupt() override;

private:
    // One flow being resolved. An end's owner stays kProgramPending until
    // decided.
    struct Work {
        FlowKey key;
        Clock::time_point firstSeen;
        Clock::time_point askedAt;
        std::optional<SocketOwner> socketA, socketB;
        bool askedA = false, askedB = false;
        FlowOwners owners;
    };
    // What the walk needs to know of a published entry.
    struct Published {
        std::uint64_t inodeA = 0, inodeB = 0;
        Clock::time_point checked;
        Clock::time_point lastUsed;
        bool recheckQueued = false;
    };

    void TakeSamples(Clock::time_point now);
    void Request(const FlowKey& key, Clock::time_point now);
    void Advance(Clock::time_point now);
    // False when it needs a question and none is left.
    bool Ask(Work& work, Clock::time_point now);
    // False while /proc may not be read again yet.
    bool Name(Work& work, Clock::time_point now, bool finalAttempt);
    ProgramId OwnerOf(const SocketOwner& socket, Clock::time_point askedAt, Clock::time_point now, bool finalAttempt,
                      bool& later);
    void Publish(Work& work, Clock::time_point now);
    void Walk(Clock::time_point now);
    void Recheck(Clock::time_point now);
    std::optional<SocketOwner> Query(std::uint8_t protocol, const SocketEndpoint& local, const SocketEndpoint& remote);
    void WaitForWork(Clock::time_point now);

    FlowTable& table;
    ProgramDirectory& directory;
    SocketOwnerSource& sockets;
    ProcSocketIndex& index;
    std::uint32_t uid;
    ProgramResolverLimits limits;

    struct Sampler {
        FlowSampleQueue queue;
        ProgramTraffic* traffic = nullptr;
    };
    std::list<Sampler> samplers;
    int wake = -1;
    std::atomic<bool> sleeping{false};
    std::atomic<bool> fresh{false};  // samples of new flows came

    // Resolver thread only.
    TokenBucket questions;
    UserNames users;
    std::deque<Work> asking;
    std::deque<Work> naming;  // waiting for /proc to be read again
    std::unordered_map<FlowKey, Published, FlowKeyHash> published;
    std::deque<FlowKey> rechecks;
    std::vector<TrafficSample> taken;  // one sampler's samples at a time
    Clock::time_point nextWalk;

    std::atomic<std::uint64_t> queries{0}, scans{0}, refused{0}, named{0}, unnamed{0}, givenUp{0}, expired{0};
};

}  // namespace trawlet
