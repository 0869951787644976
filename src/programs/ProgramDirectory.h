#pragma once

// Every program (or other user) the resolver has named, under a small
// number that a flow entry and a packet carry instead of the text. Entries
// are never changed or removed while the directory lives, so any thread may
// read one by its id without a lock; only the resolver adds.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace trawlet {

// pid 0: a socket of `user` whose process this user may not see.
struct ProgramIdentity {
    int pid = 0;
    std::uint32_t uid = 0;
    std::string name;
    std::string user;

    // "name (PID)", "[user]", or "?" for the entry that stands for none.
    std::string Text() const;
};

using ProgramId = std::uint32_t;
// Not an entry: the flow is still being resolved.
inline constexpr ProgramId kProgramPending = 0;
// The entry for "no socket found".
inline constexpr ProgramId kProgramNone = 1;

class ProgramDirectory final {
public:
    static constexpr std::size_t kChunk = 1024;
    static constexpr std::size_t kChunks = 64;
    static constexpr std::size_t kCapacity = kChunk * kChunks;

    ProgramDirectory();
    ~ProgramDirectory();
    ProgramDirectory(const ProgramDirectory&) = delete;
    ProgramDirectory& operator=(const ProgramDirectory&) = delete;

    // Any thread. Null for kProgramPending and ids not yet published.
    const ProgramIdentity* Find(ProgramId id) const;
    std::string TextOf(ProgramId id) const;

    // Resolver only: the id of this identity, added on first sight. When
    // the directory is full a process is filed under its user instead, and
    // when even that is impossible under kProgramNone.
    ProgramId Add(const ProgramIdentity& identity);

private:
    std::array<std::atomic<ProgramIdentity*>, kChunks> chunks{};
    std::atomic<std::size_t> published{0};
    std::unordered_map<std::string, ProgramId> byIdentity;
};

}  // namespace trawlet
