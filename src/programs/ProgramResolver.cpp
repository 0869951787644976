#include "programs/ProgramResolver.h"

#include <poll.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>

#include "capture/WakeEvent.h"

namespace trawlet {

namespace {

constexpr auto kWalkEvery = std::chrono::seconds(1);
// While flows wait for questions or for /proc, the resolver looks again this
// often; idle, it sleeps until a request wakes it or the next walk is due.
constexpr auto kBusyTick = std::chrono::milliseconds(2);
// Samples of flows a receive thread has seen lately wake nobody: they are
// taken at the latest this long after they came.
constexpr auto kSampleTick = std::chrono::milliseconds(100);

}  // namespace

ProgramResolver::ProgramResolver(FlowTable& table, ProgramDirectory& directory, SocketOwnerSource& sockets,
                                 ProcSocketIndex& index, std::uint32_t uid, ProgramResolverLimits limits)
    : table(table), directory(directory), sockets(sockets), index(index), uid(uid), limits(limits),
      wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), questions(limits.queriesPerSecond, limits.burst, Clock::now()),
      nextWalk(Clock::now() + kWalkEvery)
{
}

ProgramResolver::~ProgramResolver()
{
    Stop();
    if (wake >= 0)
        ::close(wake);
}

FlowSampleQueue& ProgramResolver::AddSampler(ProgramTraffic& traffic)
{
    Sampler& sampler = samplers.emplace_back();
    sampler.traffic = &traffic;
    return sampler.queue;
}

void ProgramResolver::Nudge()
{
    // Pairs with the fence in WaitForWork: either the resolver sees the
    // samples before it sleeps, or this thread sees it asleep.
    fresh.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_relaxed) && sleeping.exchange(false, std::memory_order_relaxed))
        SignalWake(wake);
}

ProgramResolverStats ProgramResolver::Stats() const
{
    ProgramResolverStats stats;
    stats.queries = queries.load(std::memory_order_relaxed);
    stats.scans = scans.load(std::memory_order_relaxed);
    for (const auto& sampler : samplers)
        stats.samplesDropped += sampler.queue.Dropped();
    stats.flowsRefused = refused.load(std::memory_order_relaxed);
    stats.flowsNamed = named.load(std::memory_order_relaxed);
    stats.flowsUnnamed = unnamed.load(std::memory_order_relaxed);
    stats.flowsGivenUp = givenUp.load(std::memory_order_relaxed);
    stats.expired = expired.load(std::memory_order_relaxed);
    return stats;
}

void ProgramResolver::Interrupt()
{
    SignalWake(wake);
}

void ProgramResolver::Run()
{
    pthread_setname_np(pthread_self(), "trawlet-program");
    while (IsRunning()) {
        const auto now = Clock::now();
        TakeSamples(now);
        Advance(now);
        if (now >= nextWalk) {
            Walk(now);
            nextWalk = now + kWalkEvery;
        }
        Recheck(now);
        scans.store(index.Scans(), std::memory_order_relaxed);
        WaitForWork(Clock::now());
    }
}

void ProgramResolver::WaitForWork(Clock::time_point now)
{
    // Busy, the resolver looks again within a tick anyway: no receive
    // thread needs to wake it, and none pays for a wake in a flood.
    if (!asking.empty() || !naming.empty()) {
        ::poll(nullptr, 0, static_cast<int>(kBusyTick.count()));
        return;
    }
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(nextWalk - now);
    // Samples of flows known already are counted within a sample tick: a
    // long flow wakes nobody with each block.
    bool samplesWaiting = false;
    for (const auto& sampler : samplers)
        samplesWaiting = samplesWaiting || !sampler.queue.Empty();
    if (samplesWaiting)
        timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(kSampleTick));
    if (timeout.count() <= 0)
        return;
    sleeping.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool waiting = !fresh.exchange(false, std::memory_order_relaxed);
    if (waiting && IsRunning()) {
        pollfd wait{wake, POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(timeout.count()));
    }
    sleeping.store(false, std::memory_order_relaxed);
    DrainWake(wake);
}

void ProgramResolver::TakeSamples(Clock::time_point now)
{
    for (auto& sampler : samplers) {
        taken.clear();
        while (taken.size() < FlowSampleQueue::kCapacity) {
            const auto sample = sampler.queue.Pop();
            if (!sample)
                break;
            taken.push_back(*sample);
        }
        if (taken.empty())
            continue;
        sampler.traffic->Count(taken);
        for (const TrafficSample& sample : taken) {
            if (table.Lookup(sample.flow.key).state == FlowState::Absent)
                Request(sample.flow.key, now);
        }
    }
}

void ProgramResolver::Request(const FlowKey& key, Clock::time_point now)
{
    if (asking.size() + naming.size() >= limits.pendingLimit || !table.InsertPending(key)) {
        // Already pending or published (a request raced the entry): nothing
        // to do. Else there is no room: the flow's next packet asks again.
        if (table.Lookup(key).state == FlowState::Absent)
            refused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Work work;
    work.key = key;
    work.firstSeen = now;
    asking.push_back(work);
}

std::optional<SocketOwner> ProgramResolver::Query(std::uint8_t protocol, const SocketEndpoint& local,
                                                  const SocketEndpoint& remote)
{
    queries.fetch_add(1, std::memory_order_relaxed);
    return sockets.Find(protocol, local, remote);
}

bool ProgramResolver::Ask(Work& work, Clock::time_point now)
{
    const FlowKey& key = work.key;
    if (!work.askedA) {
        if (!questions.Take(now))
            return false;
        work.socketA = Query(key.protocol, key.EndA(), key.EndB());
        work.askedA = true;
        work.askedAt = now;
    }
    if (!work.askedB) {
        // A flow from a socket to itself has one end.
        if (key.addressA == key.addressB && key.portA == key.portB) {
            work.socketB = work.socketA;
        } else {
            if (!questions.Take(now))
                return false;
            work.socketB = Query(key.protocol, key.EndB(), key.EndA());
        }
        work.askedB = true;
    }
    return true;
}

ProgramId ProgramResolver::OwnerOf(const SocketOwner& socket, Clock::time_point askedAt, Clock::time_point now,
                                   bool finalAttempt, bool& later)
{
    ProgramIdentity identity;
    identity.uid = socket.uid;
    identity.user = users.NameOf(socket.uid);
    // Other users' processes are not ours to look into: their user names them.
    if (socket.uid == uid) {
        const auto found = index.Find(socket.inode, askedAt, now);
        if (found.answer == ProcSocketIndex::Answer::Later && !finalAttempt) {
            later = true;
            return kProgramPending;
        }
        if (found.answer == ProcSocketIndex::Answer::Found) {
            identity.pid = found.process.pid;
            identity.name = found.process.name;
        }
    }
    return directory.Add(identity);
}

bool ProgramResolver::Name(Work& work, Clock::time_point now, bool finalAttempt)
{
    bool later = false;
    const auto decide = [&](const std::optional<SocketOwner>& socket, bool asked, ProgramId& owner) {
        if (owner != kProgramPending)
            return;
        if (!asked || !socket)
            owner = kProgramNone;
        else
            owner = OwnerOf(*socket, work.askedAt, now, finalAttempt, later);
    };
    decide(work.socketA, work.askedA, work.owners.a);
    decide(work.socketB, work.askedB, work.owners.b);
    return !later;
}

void ProgramResolver::Publish(Work& work, Clock::time_point now)
{
    table.Resolve(work.key, work.owners);
    // The counts keep them for when the entry has gone.
    for (auto& sampler : samplers)
        sampler.traffic->Remember(work.key, work.owners);
    if (work.owners.a == kProgramNone && work.owners.b == kProgramNone)
        unnamed.fetch_add(1, std::memory_order_relaxed);
    else
        named.fetch_add(1, std::memory_order_relaxed);
    Published entry;
    entry.inodeA = work.socketA ? work.socketA->inode : 0;
    entry.inodeB = work.socketB ? work.socketB->inode : 0;
    entry.checked = now;
    entry.lastUsed = now;
    published[work.key] = entry;
}

void ProgramResolver::Advance(Clock::time_point now)
{
    // Flows waiting for /proc first: they have had their questions.
    for (std::size_t n = naming.size(); n > 0; --n) {
        Work work = naming.front();
        naming.pop_front();
        const bool last = now - work.firstSeen >= limits.giveUpAfter;
        if (Name(work, now, last))
            Publish(work, now);
        else
            naming.push_back(work);
    }
    while (!asking.empty()) {
        Work& work = asking.front();
        const bool last = now - work.firstSeen >= limits.giveUpAfter;
        if (!Ask(work, now) && !last)
            break;  // out of questions: the oldest flow keeps its place
        if (last && !(work.askedA && work.askedB))
            givenUp.fetch_add(1, std::memory_order_relaxed);
        if (Name(work, now, last))
            Publish(work, now);
        else
            naming.push_back(work);
        asking.pop_front();
    }
}

void ProgramResolver::Walk(Clock::time_point now)
{
    table.Visit([&](const FlowKey& key, const FlowLookup& lookup, bool used) {
        if (lookup.state != FlowState::Resolved)
            return;
        auto entry = published.find(key);
        if (entry == published.end())
            return;
        if (used)
            entry->second.lastUsed = now;
        const bool nobody = lookup.owners.a == kProgramNone && lookup.owners.b == kProgramNone;
        const bool stale = now - entry->second.checked >= limits.recheckAfter;
        if ((nobody && stale) || now - entry->second.lastUsed >= limits.idleExpiry) {
            table.Remove(key);
            published.erase(entry);
            expired.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Once in the queue however long new flows keep it waiting.
        if (stale && !entry->second.recheckQueued) {
            entry->second.recheckQueued = true;
            rechecks.push_back(key);
        }
    });
}

void ProgramResolver::Recheck(Clock::time_point now)
{
    // Only with questions that new flows leave over.
    while (!rechecks.empty() && asking.empty() && questions.Available(now) >= limits.burst / 2) {
        const FlowKey key = rechecks.front();
        rechecks.pop_front();
        auto entry = published.find(key);
        if (entry == published.end())
            continue;
        entry->second.recheckQueued = false;
        const auto same = [&](std::uint64_t inode, const SocketEndpoint& local, const SocketEndpoint& remote) {
            if (inode == 0)
                return true;
            if (!questions.Take(now))
                return true;
            const auto socket = Query(key.protocol, local, remote);
            return socket && socket->inode == inode;
        };
        if (same(entry->second.inodeA, key.EndA(), key.EndB()) && same(entry->second.inodeB, key.EndB(), key.EndA())) {
            entry->second.checked = now;
            continue;
        }
        table.Remove(key);
        published.erase(entry);
        expired.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace trawlet
