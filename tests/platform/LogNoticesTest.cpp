#include "platform/LogNotices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/StderrCapture.h"

namespace trawlet {
namespace {

TEST(LogNoticesTest, OneLineWhenALogFailsAndOneWhenItIsWrittenAgain)
{
    const testing::StderrCapture stderrText;
    LogNotices notices("PacketLog.txt");
    const struct {
        std::size_t written, lost;
        int error;
    } appends[] = {
        {3, 0, 0},                               // all well: nothing said
        {0, 2, ENOSPC},                          // the first failure is told
        {0, 1, ENOSPC},                          // the same trouble goes on
        {0, 1, AppendOutcome::kNotRegularFile},  // even for another reason
        {2, 0, 0},                               // written again, with what it cost
        {1, 1, EFBIG},                           // one in, then full again
        {1, 0, 0},
    };
    for (const auto& a : appends)
        notices.Report({a.written, a.lost, a.error});
    EXPECT_EQ(stderrText.Text(),
              "trawlet: cannot write PacketLog.txt: No space left on device; "
              "its entries are lost until it can be written again\n"
              "trawlet: PacketLog.txt is written again; 4 entries were lost meanwhile\n"
              "trawlet: cannot write PacketLog.txt: File too large; "
              "its entries are lost until it can be written again\n"
              "trawlet: PacketLog.txt is written again; 1 entry was lost meanwhile\n");
    EXPECT_EQ(notices.LostInTotal(), 5u);
}

TEST(LogNoticesTest, EntriesGivenUpAtTheEndAreToldWithTheirNumber)
{
    const testing::StderrCapture stderrText;
    LogNotices notices("PacketLog.txt");
    notices.Lost(1, "the file system does not answer");
    notices.GivenUp(7);
    notices.Report({1, 0, 0});  // the stuck call came back after all: nothing more is said
    EXPECT_EQ(stderrText.Text(),
              "trawlet: cannot write PacketLog.txt: the file system does not answer; "
              "its entries are lost until it can be written again\n"
              "trawlet: PacketLog.txt: 7 entries were not written before the end: "
              "the file system does not answer\n");
    EXPECT_EQ(notices.LostInTotal(), 8u);
}

// The window is told what stderr is, without the program's name; the
// entries given up at the end are not passed on, as no window is left then.
TEST(LogNoticesTest, TheWindowIsToldTheSameLinesButNotTheEnd)
{
    const testing::StderrCapture stderrText;
    LogNotices notices("PacketLog.txt");
    std::vector<std::string> told;
    notices.SetTell([&told](const std::string& line) { told.push_back(line); });
    notices.Report({0, 2, EROFS});
    notices.Report({0, 1, EROFS});
    notices.Report({1, 0, 0});
    notices.Lost(1, "the file system does not answer");
    notices.GivenUp(3);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "cannot write PacketLog.txt: Read-only file system; "
                        "its entries are lost until it can be written again",
                        "PacketLog.txt is written again; 3 entries were lost meanwhile",
                        "cannot write PacketLog.txt: the file system does not answer; "
                        "its entries are lost until it can be written again",
                    }));
}

}  // namespace
}  // namespace trawlet
