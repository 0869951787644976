/*
 * Checks how ProgramDirectory gives ids and text to processes, users, nobody and pending entries,
 * and how a full directory files new processes under their user. It also checks how LabelsOf turns
 * a flow lookup and its direction into column and tooltip text through the directory.
 */
#include "programs/ProgramDirectory.h"
#include "programs/ProgramLabels.h"

#include <gtest/gtest.h>

namespace trawlet {
namespace {

// The text expected for pending and unknown ids.
const std::string kPending = "\xE2\x80\xA6";

TEST(ProgramDirectoryTest, NamesProcessesUsersAndNobody)
{
    ProgramDirectory directory;
    const ProgramId curl = directory.Add({4242, 1000, "curl", "ann"});
    // pid 0 with no name makes a user entry, shown in brackets.
    const ProgramId ann = directory.Add({0, 1000, "", "ann"});
    const ProgramId resolved = directory.Add({0, 991, "", "systemd-resolve"});
    EXPECT_EQ(directory.TextOf(curl), "curl (4242)");
    EXPECT_EQ(directory.TextOf(ann), "[ann]");
    EXPECT_EQ(directory.TextOf(resolved), "[systemd-resolve]");
    EXPECT_EQ(directory.TextOf(kProgramNone), "?");
    EXPECT_EQ(directory.TextOf(kProgramPending), kPending);
    // An id never handed out reads as pending, not as "?".
    EXPECT_EQ(directory.TextOf(999), kPending);
    // The same identity keeps its id; the same pid under another name is
    // another program (the pid was reused, or the process renamed itself).
    EXPECT_EQ(directory.Add({4242, 1000, "curl", "ann"}), curl);
    EXPECT_NE(directory.Add({4242, 1000, "python3", "ann"}), curl);
    // An empty identity gets kProgramNone.
    EXPECT_EQ(directory.Add({}), kProgramNone);
}

TEST(ProgramDirectoryTest, AFullDirectoryFilesProcessesUnderTheirUser)
{
    ProgramDirectory directory;
    const ProgramId ann = directory.Add({0, 1000, "", "ann"});
    // Adds processes with new pids until id kCapacity - 1 exists, which fills the directory.
    for (int pid = 1; directory.Find(static_cast<ProgramId>(ProgramDirectory::kCapacity - 1)) == nullptr; ++pid)
        directory.Add({pid, 1000, "p", "ann"});
    // With no room left, a new process gets its user's entry. A user without an entry gets
    // kProgramNone.
    EXPECT_EQ(directory.Add({999999, 1000, "late", "ann"}), ann);
    EXPECT_EQ(directory.Add({999999, 1001, "late", "bob"}), kProgramNone);
}

TEST(ProgramLabelsTest, TheColumnNamesTheSenderAndTheTooltipBothEnds)
{
    ProgramDirectory directory;
    const ProgramId curl = directory.Add({100, 0, "curl", "root"});
    const ProgramId server = directory.Add({200, 0, "srv", "root"});
    struct Case {
        FlowLookup lookup;
        bool senderIsA;
        std::string column;
        std::string tooltip;
    };
    // The column names the sender's program, or the receiver's when the sender is kProgramNone.
    // The tooltip names both ends in packet order. Pending and absent lookups give one text for
    // both.
    const Case cases[] = {
        {{FlowState::Resolved, {curl, server}}, true, "curl (100)", "From: curl (100)\nTo: srv (200)"},
        {{FlowState::Resolved, {curl, server}}, false, "srv (200)", "From: srv (200)\nTo: curl (100)"},
        // A packet from a remote peer: the receiver's program.
        {{FlowState::Resolved, {kProgramNone, curl}}, true, "curl (100)", "From: ?\nTo: curl (100)"},
        {{FlowState::Resolved, {kProgramNone, kProgramNone}}, true, "?", "From: ?\nTo: ?"},
        {{FlowState::Pending, {}}, true, kPending, kPending},
        {{FlowState::Absent, {}}, true, "?", "?"},
    };
    for (const auto& c : cases) {
        const ProgramLabels labels = LabelsOf(c.lookup, c.senderIsA, directory);
        EXPECT_EQ(labels.column, c.column);
        EXPECT_EQ(labels.tooltip, c.tooltip);
    }
}

}  // namespace
}  // namespace trawlet
