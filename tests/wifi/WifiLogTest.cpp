/*
 * Checks the WiFi.txt log. FormatWifiLog renders networks as one CRLF-ended block: a 98-character
 * header, a rule, one fixed-width row per network ordered from the latest last-seen text to the
 * earliest, and an empty line. AppendWifiLog adds one such block to a file. The append tests check
 * that blocks accumulate, that a new file gets mode 0600, that a failed write leaves no partial
 * block, and that a symbolic link, a file of another owner or one with a second hard link is
 * refused. Failures are reported on stderr when writing stops and again when it resumes, with a
 * count of what was lost.
 */
#include "wifi/WifiLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/StderrCapture.h"
#include "support/TempDirectory.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] =
    "#     | MAC               | SSID                             | Mode | WEP | First Seen | Last Seen\r\n";
constexpr char kRule[] =
    "--------------------------------------------------------------------------------------------------\r\n";

// RSSI is fixed at -50; the log has no RSSI column, so this value never reaches the expected text.
WifiNetwork Network(const char* mac, std::string ssid, const char* mode, std::uint32_t privacy, const char* first,
                    const char* last)
{
    WifiNetwork n;
    n.macText = mac;
    n.ssid = std::move(ssid);
    n.modeText = mode;
    n.rssi = -50;
    n.privacy = privacy;
    n.firstSeen = first;
    n.lastSeen = last;
    return n;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Each CRLF ends one line; anything after the last CRLF is not returned, which the check below
    // turns into a failure.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "the block ends with a line end";
    return lines;
}

TEST(WifiLogTest, HeaderAndRuleAre98Characters)
{
    EXPECT_EQ(std::string(kHeader).size(), 98u + 2);
    EXPECT_EQ(std::string(kRule).size(), 98u + 2);
    // With no networks the block is still header, rule and a closing empty line.
    EXPECT_EQ(FormatWifiLog({}), std::string(kHeader) + kRule + "\r\n") << "no network: header, rule, empty line";
}

TEST(WifiLogTest, RowsByteForByteLastSeenFirst)
{
    // A 32-character SSID fills the 35-character SSID column but for three spaces of padding.
    const std::string ssid32(32, 'S');
    const std::vector<WifiNetwork> table = {
        Network("00:00:00:00:00:01", "early", "802.11 Infrastructure", 1, "00:00:01", "00:00:05"),
        Network("00:00:00:00:00:02", ssid32, "802.11 IBSS", 0, "23:00:00", "23:59:59"),
        Network("00:00:00:00:00:03", "", "802.11 Auto Unknown", 0, "11:00:00", "12:00:00"),
        Network("00:00:00:00:00:04", "blank", "", 7, "11:30:00", "12:00:01"),
        Network("00:00:00:00:00:05", "infra", "802.11 infrastructure", 0, "01:00:00", "01:00:00"),
    };
    // Rows run from the latest last-seen text down: 23:59:59, 12:00:01, 12:00:00, 01:00:00,
    // 00:00:05. 802.11 IBSS shows as IBSS and 802.11 Infrastructure as AP; the lower-case
    // spelling, Auto Unknown and an empty mode all leave the mode column blank. Any non-zero
    // privacy, 1 or 7, shows Yes.
    const std::string expected =
        std::string(kHeader) + kRule + "1       00:00:00:00:00:02   " + ssid32 +
        "   IBSS   No    23:00:00     23:59:59\r\n"
        "2       00:00:00:00:00:04   blank                              Yes   11:30:00     12:00:01\r\n"
        "3       00:00:00:00:00:03                                      No    11:00:00     12:00:00\r\n"
        "4       00:00:00:00:00:05   infra                              No    01:00:00     01:00:00\r\n"
        "5       00:00:00:00:00:01   early                              AP     Yes   00:00:01     00:00:05\r\n"
        "\r\n";
    EXPECT_EQ(FormatWifiLog(table), expected);

    // The list's channel, band and security are not the log's.
    auto withListTexts = table;
    // Changing only these fields must leave the block identical.
    for (WifiNetwork& n : withListTexts) {
        n.channelText = "36";
        n.bandText = "5";
        n.securityText = "WPA3";
    }
    EXPECT_EQ(FormatWifiLog(withListTexts), expected);

    // Each piece fills its column with the texts the scan gives.
    const std::vector<std::string> lines = Lines(expected);
    // Index 6 is past the header and rule at 0 and 1, so it is the fifth row, the infrastructure
    // network's.
    const std::string& ap = lines[6];
    // Column widths are number 8, MAC 20, SSID 35, mode 7, WEP 6, first seen 13, then last seen to
    // the end of the line.
    EXPECT_EQ(ap.substr(0, 8), "5       ");
    EXPECT_EQ(ap.substr(8, 20), "00:00:00:00:00:01   ");
    EXPECT_EQ(ap.substr(28, 35), "early" + std::string(30, ' '));
    EXPECT_EQ(ap.substr(63, 7), "AP     ");
    EXPECT_EQ(ap.substr(70, 6), "Yes   ");
    EXPECT_EQ(ap.substr(76, 13), "00:00:01     ");
    EXPECT_EQ(ap.substr(89), "00:00:05");
}

TEST(WifiLogTest, LineFeedsInsideANameBecomeCrLf)
{
    // An SSID holding a bare line feed, to show that line ends stay CRLF even inside a field.
    const std::string block = FormatWifiLog({Network("00:00:00:00:00:01", "a\nb", "", 0, "10:00:00", "10:00:00")});
    EXPECT_NE(block.find("a\r\nb"), std::string::npos);
    // The first line feed ends the header line, so at - 1 never goes below zero.
    for (std::size_t at = 0; (at = block.find('\n', at)) != std::string::npos; ++at)
        ASSERT_EQ(block[at - 1], '\r') << "bare line feed at " << at;
}

TEST(WifiLogTest, TheNumberIsPaddedUpTo99999)
{
    // Equal last-seen texts keep the table's order, so row n is table row n.
    std::vector<WifiNetwork> table(100000, Network("00:0F:66:0A:B3:10", "x", "", 0, "10:00:00", "10:00:00"));
    const std::vector<std::string> lines = Lines(FormatWifiLog(std::move(table)));
    // Header and rule, 100000 rows, and the closing empty line.
    ASSERT_EQ(lines.size(), 2u + 100000u + 1u);
    struct Case {
        std::size_t n;
        const char* start;
    };
    for (const Case c :
         {Case{1, "1       00:"}, Case{9, "9       00:"}, Case{10, "10      00:"}, Case{99, "99      00:"},
          Case{100, "100     00:"}, Case{999, "999     00:"}, Case{1000, "1000    00:"}, Case{9999, "9999    00:"},
          Case{10000, "10000   00:"}, Case{99999, "99999   00:"}, Case{100000, "10000000:"}}) {
        // rfind at position 0 tests for a prefix; row n sits at index n + 1 because the header and
        // rule come first.
        EXPECT_EQ(lines[c.n + 1].rfind(c.start, 0), 0u) << lines[c.n + 1];
    }
    EXPECT_EQ(lines.back(), "");
}

TEST(WifiLogTest, RunsAppendBlockAfterBlock)
{
    const testing::TempDirectory temp("trawlet-wifilog");
    ASSERT_FALSE(temp.Path().empty());
    const fs::path& dir = temp.Path();
    const std::string file = (dir / "WiFi.txt").string();
    const auto first = std::vector{Network("00:00:00:00:00:01", "one", "", 0, "10:00:00", "10:00:00")};
    const auto second = std::vector{Network("00:00:00:00:00:02", "two", "", 0, "11:00:00", "11:00:00")};

    EXPECT_TRUE(AppendWifiLog(first, file));
    // The first append creates the file readable and writable by its owner only.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600)) << "the networks heard are the user's alone";
    EXPECT_TRUE(AppendWifiLog(second, file));
    std::ifstream in(file, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    // The second block follows the first whole, with nothing between them.
    EXPECT_EQ(content, FormatWifiLog(first) + FormatWifiLog(second));

    // A file that cannot be opened gets nothing, and nothing else happens.
    EXPECT_FALSE(AppendWifiLog(first, (dir / "missing" / "WiFi.txt").string()));
    // A missing parent directory is not created.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The block is whole or absent: a file that fills up mid-block is cut back
// to the blocks before it, and a link in the file's place is not followed.
TEST(WifiLogTest, TheBlockIsWholeOrAbsent)
{
    const testing::TempDirectory temp("trawlet-wifilog");
    ASSERT_FALSE(temp.Path().empty());
    const fs::path& dir = temp.Path();
    const std::string file = (dir / "WiFi.txt").string();
    const auto networks = std::vector{Network("00:00:00:00:00:01", "one", "", 0, "10:00:00", "10:00:00"),
                                      Network("00:00:00:00:00:02", "two", "", 0, "11:00:00", "11:00:00")};
    const std::string block = FormatWifiLog(networks);
    // The notices compared at the end of the test are read from this capture.
    const testing::StderrCapture stderrText;

    ASSERT_TRUE(AppendWifiLog(networks, file));
    {
        // The file already holds one block, so a limit of one and a half blocks stops the second
        // block halfway and the append must report failure.
        const testing::FileSizeLimit limit(block.size() + block.size() / 2);
        EXPECT_FALSE(AppendWifiLog(networks, file));
    }
    EXPECT_EQ(fs::file_size(file), block.size()) << "no part of the second block stays";
    // With the limit gone the same append succeeds and a recovery notice is printed.
    EXPECT_TRUE(AppendWifiLog(networks, file));
    EXPECT_EQ(fs::file_size(file), 2 * block.size());

    fs::remove(file);
    std::ofstream(dir / "victim") << "keep";
    // The log name now points at another file; the append refuses it and the target keeps its 4
    // bytes.
    fs::create_symlink(dir / "victim", file);
    EXPECT_FALSE(AppendWifiLog(networks, file));
    EXPECT_EQ(fs::file_size(dir / "victim"), 4u);

    // Three notices in order: the size failure; the recovery, counting the one failed call as 1
    // entry although its block held two networks; then a new failure for the link, since the
    // earlier one had ended.
    EXPECT_EQ(stderrText.Text(), "trawlet: cannot write " + file +
                                     ": File too large; its entries are lost until it can be written again\n"
                                     "trawlet: " +
                                     file +
                                     " is written again; 1 entry was lost meanwhile\n"
                                     "trawlet: cannot write " +
                                     file +
                                     ": Too many levels of symbolic links; "
                                     "its entries are lost until it can be written again\n");
}

// A WiFi.txt that is not the user's alone gets nothing, and stderr says why.
TEST(WifiLogTest, AFileNotTheUsersAloneIsNotWritten)
{
    const testing::TempDirectory temp("trawlet-wifilog");
    ASSERT_FALSE(temp.Path().empty());
    const auto networks = std::vector{Network("00:00:00:00:00:01", "one", "", 0, "10:00:00", "10:00:00")};
    const struct {
        const char* name;
        bool anotherUsers;
        bool linked;
        const char* reason;
    } cases[] = {
        {"another user's", true, false, "not owned by you"},
        {"linked from another name", false, true, "has more than one link"},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing a file's owner needs root; without it this case is passed over and the test
        // reports a skip once the loop ends.
        if (c.anotherUsers && ::geteuid() != 0) {
            skipped = true;
            continue;
        }
        // A directory each: the notices are kept per file name for the run.
        const fs::path dir = temp.Path() / c.name;
        const fs::path file = dir / "WiFi.txt";
        fs::create_directory(dir);
        std::ofstream(file) << "planted";
        if (c.anotherUsers) {
            // Hands the file to other user and group ids so the running user no longer owns it.
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        if (c.linked)
            fs::create_hard_link(file, dir / "elsewhere");
        const testing::StderrCapture stderrText;
        EXPECT_FALSE(AppendWifiLog(networks, file.string()));
        // planted is 7 bytes, so the file is unchanged.
        EXPECT_EQ(fs::file_size(file), 7u);
        EXPECT_EQ(stderrText.Text(), "trawlet: cannot write " + file.string() + ": " + c.reason +
                                         "; its entries are lost until it can be written again\n");
    }
    if (skipped)
        GTEST_SKIP() << "a file of another user takes root to make";
}

}  // namespace
}  // namespace trawlet
