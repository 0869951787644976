#include "programs/ProcSocketIndex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "FakeProc.h"
#include "support/TempDirectory.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;
using Answer = ProcSocketIndex::Answer;
using Clock = ProcSocketIndex::Clock;

class ProcSocketIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(proc.Path().empty());
        testing::AddFakeProcess(proc.Path(), 300, "python-named", {"/dev/null", "socket:[1001]", "pipe:[5]"});
        testing::AddFakeProcess(proc.Path(), 41, "curl", {"socket:[2002]", "socket:[]", "socket:[12x]"});
        std::filesystem::create_directories(proc.Path() / "self");  // not a process
    }

    testing::TempDirectory proc;
    const Clock::time_point start = Clock::now();
};

TEST_F(ProcSocketIndexTest, FindsTheProcessOfEachSocketLinkAndNothingElse)
{
    ProcSocketIndex index(::geteuid(), 250ms, proc.Path());
    struct Case {
        std::uint64_t inode;
        Answer answer;
        int pid;
        const char* text;
    };
    const Case cases[] = {
        {1001, Answer::Found, 300, "python-named (300)"},
        {2002, Answer::Found, 41, "curl (41)"},
        {5, Answer::Absent, 0, ""},  // a pipe's number is no socket
        {12, Answer::Absent, 0, ""},
    };
    for (const auto& c : cases) {
        const auto result = index.Find(c.inode, start, start + 1ms);
        EXPECT_EQ(result.answer, c.answer) << c.inode;
        if (c.answer == Answer::Found) {
            EXPECT_EQ(result.process.pid, c.pid);
            EXPECT_EQ(ProcessText(result.process), c.text);
        }
    }
    EXPECT_EQ(index.Scans(), 1U);
}

// A socket newer than the last scan waits for the interval, then a new scan
// finds it; a miss never scans more often than the interval allows.
TEST_F(ProcSocketIndexTest, AMissRescansAtMostOncePerInterval)
{
    ProcSocketIndex index(::geteuid(), 250ms, proc.Path());
    index.Rescan(start);
    testing::AddFakeProcess(proc.Path(), 77, "late", {"socket:[3003]"});
    const auto seen = start + 10ms;
    EXPECT_EQ(index.Find(3003, seen, start + 20ms).answer, Answer::Later);
    EXPECT_EQ(index.Find(3003, seen, start + 249ms).answer, Answer::Later);
    EXPECT_EQ(index.Scans(), 1U);
    const auto found = index.Find(3003, seen, start + 250ms);
    EXPECT_EQ(found.answer, Answer::Found);
    EXPECT_EQ(found.process.name, "late");
    EXPECT_EQ(index.Scans(), 2U);
    // Gone for good: the last scan began after the socket was seen.
    EXPECT_EQ(index.Find(4004, seen, start + 260ms).answer, Answer::Absent);
    EXPECT_EQ(index.Scans(), 2U);
}

// Between whole scans, a miss reads again only the processes whose sockets
// were found last, at most once per quick interval.
TEST_F(ProcSocketIndexTest, AProgramWithSocketAfterSocketIsFoundBetweenScans)
{
    ProcSocketIndex index(::geteuid(), 250ms, proc.Path());
    ASSERT_EQ(index.Find(1001, start, start).answer, Answer::Found);  // python-named is hot now
    std::filesystem::create_symlink("socket:[1005]", proc.Path() / "300" / "fd" / "7");
    std::filesystem::create_symlink("socket:[2005]", proc.Path() / "41" / "fd" / "7");
    const auto seen = start + 1ms;
    const auto found = index.Find(1005, seen, start + 10ms);
    EXPECT_EQ(found.answer, Answer::Found);
    EXPECT_EQ(found.process.pid, 300);
    EXPECT_EQ(index.Find(2005, seen, start + 11ms).answer, Answer::Later);  // curl is not hot
    EXPECT_EQ(index.Find(2005, seen, start + 20ms).answer, Answer::Later);
    EXPECT_EQ(index.QuickScans(), 2U);  // at 10 ms and at 20 ms, not at 11
    EXPECT_EQ(index.Scans(), 1U);
    EXPECT_EQ(index.Find(2005, seen, start + 250ms).answer, Answer::Found);
}

TEST_F(ProcSocketIndexTest, OtherUsersProcessesAreNotIndexed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a directory to another user needs root";
    testing::AddFakeProcess(proc.Path(), 500, "theirs", {"socket:[5005]"});
    ASSERT_EQ(::chown((proc.Path() / "500").c_str(), 65534, 65534), 0);
    ProcSocketIndex index(::geteuid(), 250ms, proc.Path());
    EXPECT_EQ(index.Find(5005, start, start).answer, Answer::Absent);
    EXPECT_EQ(index.Find(1001, start, start).answer, Answer::Found);
}

}  // namespace
}  // namespace trawlet
