/*
 * Stores program identities in chunks of 1024 that are allocated as needed, so an entry never
 * moves once written. Add writes the entry and indexes it by key. It then publishes the new count
 * with release ordering. Find checks the id against that count with acquire ordering before it
 * reads the chunk.
 */
#include "programs/ProgramDirectory.h"

namespace trawlet {

namespace {

std::string IdentityKey(const ProgramIdentity& identity)
{
    // E.g. pid 42, uid 1000, name "bash" gives "42/1000/bash"; user is not part of the key.
    return std::to_string(identity.pid) + '/' + std::to_string(identity.uid) + '/' + identity.name;
}

}  // namespace

std::string ProgramIdentity::Text() const
{
    if (pid > 0)
        return name + " (" + std::to_string(pid) + ")";
    if (!user.empty())
        return "[" + user + "]";
    return "?";
}

ProgramDirectory::ProgramDirectory()
{
    // Id 0 is never an entry (pending); id 1 is "none".
    Add(ProgramIdentity{});
    Add(ProgramIdentity{});
}

ProgramDirectory::~ProgramDirectory()
{
    for (auto& chunk : chunks)
        delete[] chunk.load(std::memory_order_relaxed);
}

const ProgramIdentity* ProgramDirectory::Find(ProgramId id) const
{
    if (id == kProgramPending || id >= published.load(std::memory_order_acquire))
        return nullptr;
    // E.g. id 1500 reads chunk 1, slot 476.
    return &chunks[id / kChunk].load(std::memory_order_relaxed)[id % kChunk];
}

std::string ProgramDirectory::TextOf(ProgramId id) const
{
    const ProgramIdentity* identity = Find(id);
    return identity != nullptr ? identity->Text() : std::string("\xE2\x80\xA6");
}

ProgramId ProgramDirectory::Add(const ProgramIdentity& identity)
{
    const std::size_t count = published.load(std::memory_order_relaxed);
    // After the two fixed entries, an identity with neither pid nor user maps to the "none" entry;
    // the constructor's two empty identities pass through because count is still below 2.
    if (count >= 2 && identity.pid == 0 && identity.user.empty())
        return kProgramNone;
    const std::string key = IdentityKey(identity);
    if (count >= 2) {
        const auto known = byIdentity.find(key);
        if (known != byIdentity.end())
            return known->second;
    }
    // When full, a process falls back to its uid's pid-0 identity if that is already stored. The
    // retry has pid 0, so it stops at kProgramNone.
    if (count >= kCapacity) {
        if (identity.pid == 0)
            return kProgramNone;
        ProgramIdentity user = identity;
        user.pid = 0;
        user.name.clear();
        return Add(user);
    }
    if (count % kChunk == 0)
        chunks[count / kChunk].store(new ProgramIdentity[kChunk], std::memory_order_relaxed);
    chunks[count / kChunk].load(std::memory_order_relaxed)[count % kChunk] = identity;
    const auto id = static_cast<ProgramId>(count);
    if (count >= 2)
        byIdentity.emplace(key, id);
    published.store(count + 1, std::memory_order_release);
    return id;
}

}  // namespace trawlet
