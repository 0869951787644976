#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "LogFileNamespace.h"
#include "support/FileSizeLimit.h"
#include "support/TempDirectory.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entries that differ from one another in text and length, so a fragment or
// a misplaced entry shows.
std::string Entry(int n, std::size_t size)
{
    std::string entry = "---------- entry " + std::to_string(n) + " ----------\r\n";
    while (entry.size() + 2 < size)
        entry += static_cast<char>('a' + (entry.size() + static_cast<std::size_t>(n)) % 26);
    return entry + "\r\n";
}

class AppendEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.Path().empty());
        dir = temp.Path();
        file = dir / "PacketLog.txt";
        previousUmask = ::umask(022);
    }
    void TearDown() override { ::umask(previousUmask); }

    const testing::TempDirectory temp{"trawlet-textfile"};
    fs::path dir;
    fs::path file;
    mode_t previousUmask = 0;
};

TEST_F(AppendEntriesTest, AppendsWholeEntriesToARegularFileCreated0600)
{
    const std::vector<std::string> first = {Entry(1, 40), Entry(2, 300), Entry(3, 5000)};
    const AppendOutcome outcome = AppendEntries(file.string(), first);
    EXPECT_EQ(outcome.written, 3u);
    EXPECT_EQ(outcome.lost, 0u);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

    // More entries than go into one write, after what is there.
    std::vector<std::string> many;
    std::string expected = first[0] + first[1] + first[2];
    for (int n = 4; n < 204; ++n) {
        many.push_back(Entry(n, 20 + static_cast<std::size_t>(n)));
        expected += many.back();
    }
    EXPECT_EQ(AppendEntries(file.string(), many).written, many.size());
    EXPECT_EQ(Read(file), expected);
}

// The log holds captured payloads: no umask lets another user read it, and
// none leaves it unwritable for the next batch.
TEST_F(AppendEntriesTest, ANewFileIsMode0600WhateverTheUmask)
{
    const std::vector<std::string> entries = {Entry(1, 100)};
    for (const mode_t mask : {0000, 0022, 0077, 0277}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        ASSERT_EQ(AppendEntries(file.string(), entries).written, 1u);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
        fs::remove(file);
    }
}

// What is planted in the log's place is never written through, and the
// open never waits; once a regular file can be made there, it is written.
TEST_F(AppendEntriesTest, NeverWritesThroughWhatIsNotARegularFile)
{
    const fs::path victim = dir / "victim";
    int reader = -1;
    struct Case {
        const char* name;
        std::function<void()> plant;
        int error;
    } cases[] = {
        {"link to a file", [&] { fs::create_symlink(victim, file); }, ELOOP},
        {"link to nowhere", [&] { fs::create_symlink(dir / "nowhere", file); }, ELOOP},
        {"link to /dev/full", [&] { fs::create_symlink("/dev/full", file); }, ELOOP},
        {"directory", [&] { fs::create_directory(file); }, EISDIR},
        {"FIFO nobody reads", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, ENXIO},
        {"FIFO with a reader",
         [&] {
             ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
             reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         AppendOutcome::kNotRegularFile},
    };
    const std::vector<std::string> entries = {Entry(1, 100), Entry(2, 200)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(victim, std::ios::binary) << "keep";
        c.plant();
        const AppendOutcome outcome = AppendEntries(file.string(), entries);
        EXPECT_EQ(outcome.written, 0u);
        EXPECT_EQ(outcome.lost, 2u);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(Read(victim), "keep");
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        if (reader >= 0) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
            ::close(reader);
            reader = -1;
        }

        fs::remove(file);
        EXPECT_EQ(AppendEntries(file.string(), entries).written, 2u);
        EXPECT_EQ(Read(file), entries[0] + entries[1]);
        fs::remove(file);
    }
}

// A file that is not the user's alone may be a trap: another user's, or
// one another name reaches too, keeps what it holds and costs the entries.
TEST_F(AppendEntriesTest, AnExistingFileIsWrittenOnlyWhenItIsTheUsersAlone)
{
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    const auto plant = [&](mode_t mode) {
        std::ofstream(file, std::ios::binary) << "planted";
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    };
    const struct Case {
        const char* name;
        std::function<void()> plant;
        int error;  // 0: appended to
        bool needsRoot;
    } cases[] = {
        {"ours, 0644 from an earlier run", [&] { plant(0644); }, 0, false},
        {"another user's, writable by all",
         [&] {
             plant(0666);
             ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
         },
         AppendOutcome::kNotOwned, true},
        {"ours, linked from another name",
         [&] {
             plant(0600);
             fs::create_hard_link(file, dir / "elsewhere");
         },
         AppendOutcome::kSeveralLinks, false},
    };
    const std::vector<std::string> entries = {Entry(1, 100), Entry(2, 200)};
    bool skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            skipped = true;
            continue;
        }
        c.plant();
        const AppendOutcome outcome = AppendEntries(file.string(), entries);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.written, c.error == 0 ? 2u : 0u);
        EXPECT_EQ(outcome.lost, c.error == 0 ? 0u : 2u);
        EXPECT_EQ(Read(file), c.error == 0 ? "planted" + entries[0] + entries[1] : "planted");
        fs::remove(file);
        fs::remove(dir / "elsewhere");
    }
    if (skipped)
        GTEST_SKIP() << "a file of another user takes root to make";
}

// A log written again and again: whatever becomes of its file between two
// appends, the second writes only the file the first one wrote, or a new one
// made because the name is free.
// Between appends the log may be moved, deleted or replaced; whether the
// writer opens the name each time or keeps the file open from the last
// append, only the file written last or a new one is ever written.
TEST_F(AppendEntriesTest, BetweenAppendsOnlyTheFileWrittenLastOrANewOneIsWritten)
{
    const fs::path away = dir / "moved";
    const fs::path link = dir / "link";
    const auto plantOver = [&] {
        std::ofstream(dir / "planted", std::ios::binary) << "planted";
        fs::rename(dir / "planted", file);
    };
    const std::vector<std::string> first = {Entry(1, 100)};
    const std::vector<std::string> second = {Entry(2, 200)};
    const std::vector<std::string_view> firstViews(first.begin(), first.end());
    const std::vector<std::string_view> secondViews(second.begin(), second.end());
    const struct Case {
        const char* name;
        std::function<void()> change;
        int error;          // of the second append: 0, or why nothing was written
        std::string holds;  // what the name holds after the second append
    } cases[] = {
        {"left alone", [] {}, 0, first[0] + second[0]},
        {"deleted", [&] { fs::remove(file); }, 0, second[0]},
        {"moved away", [&] { fs::rename(file, away); }, 0, second[0]},
        {"moved away and back",
         [&] {
             fs::rename(file, away);
             fs::rename(away, file);
         },
         0, first[0] + second[0]},
        {"another file moved in over it", plantOver, AppendOutcome::kReplaced, "planted"},
        {"moved away, another file moved in",
         [&] {
             fs::rename(file, away);
             plantOver();
         },
         AppendOutcome::kReplaced, "planted"},
        {"another name linked to it", [&] { fs::create_hard_link(file, link); }, AppendOutcome::kSeveralLinks,
         first[0]},
    };
    for (const bool keptOpen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keptOpen ? ", kept open" : ", opened each time"));
            LogFileIdentity lastWritten;
            KeptLogFile kept;
            auto append = [&](const std::vector<std::string>& entries, const std::vector<std::string_view>& views) {
                return keptOpen ? AppendEntries(file.string(), views, kept)
                                : AppendEntries(file.string(), entries, lastWritten);
            };
            ASSERT_EQ(append(first, firstViews).written, 1u);
            c.change();
            const AppendOutcome outcome = append(second, secondViews);
            EXPECT_EQ(outcome.written, c.error != 0 ? 0u : 1u);
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(Read(file), c.holds);
            if (fs::exists(away)) {
                EXPECT_EQ(Read(away), first[0]) << "the file moved away is left as it was";
            }
            if (c.error == AppendOutcome::kReplaced) {
                EXPECT_EQ(append(second, secondViews).error, AppendOutcome::kReplaced)
                    << "still not the file written last";
            }
            CloseKept(kept);
            fs::remove(file);
            fs::remove(away);
            fs::remove(link);
        }
    }
}

TEST(AppendWithCrLf, EveryLineFeedBecomesCarriageReturnLineFeed)
{
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"", ""},
        {"no line", "no line"},
        {"\n", "\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n\n", "\r\n\r\n\r\n"},
        {"already\r\n", "already\r\r\n"},  // as a text-mode file writes it: the CR stays
        {std::string_view("nul\0\nx", 6), std::string_view("nul\0\r\nx", 7)},
    };
    for (const auto& c : cases) {
        std::string out = "kept:";
        AppendWithCrLf(out, c.text);
        EXPECT_EQ(out, "kept:" + std::string(c.expected));
        EXPECT_EQ(WithCrLf(c.text), c.expected);
    }
}

TEST_F(AppendEntriesTest, AShortWriteIsCutBackToWhereItsEntryBegan)
{
    std::vector<std::string> entries;
    for (int n = 0; n < 7; ++n)
        entries.push_back(Entry(n, 1000));
    {
        const testing::FileSizeLimit limit(2500);
        const AppendOutcome batch = AppendEntries(file.string(), std::span(entries).first(5));
        EXPECT_EQ(batch.written, 2u);
        EXPECT_EQ(batch.lost, 3u);
        EXPECT_EQ(batch.error, EFBIG);
        EXPECT_EQ(Read(file), entries[0] + entries[1]) << "the third entry's 500 bytes are gone again";

        const AppendOutcome full = AppendEntries(file.string(), std::span(entries).subspan(5, 1));
        EXPECT_EQ(full.lost, 1u);
        EXPECT_EQ(Read(file), entries[0] + entries[1]);
    }
    // Room again: the next entry follows the last whole one.
    EXPECT_EQ(AppendEntries(file.string(), std::span(entries).subspan(6, 1)).written, 1u);
    EXPECT_EQ(Read(file), entries[0] + entries[1] + entries[6]);
}

// A real file system that fills up: before, during and after, the log holds
// whole entries only, and entries resume once space is freed.
TEST_F(AppendEntriesTest, AFullFileSystemLeavesOnlyWholeEntries)
{
    if (!test::MountSkipReason().empty())
        GTEST_SKIP() << test::MountSkipReason();
    const fs::path small = dir / "small";
    fs::create_directory(small);
    ASSERT_EQ(::mount("trawlet-test", small.c_str(), "tmpfs", 0, "size=32k,mode=0755"), 0) << std::strerror(errno);
    const fs::path log = small / "PacketLog.txt";
    std::ofstream(small / "ballast", std::ios::binary) << std::string(12 * 1024, 'b');

    std::string expected;
    int n = 0;
    int failures = 0;
    while (failures < 10 && n < 1000) {
        // Single entries and small batches, lengths that straddle pages.
        std::vector<std::string> entries;
        for (int i = 0; i <= n % 3; ++i, ++n)
            entries.push_back(Entry(n, 300 + static_cast<std::size_t>(n * 37 % 900)));
        const AppendOutcome outcome = AppendEntries(log.string(), entries);
        for (std::size_t i = 0; i < outcome.written; ++i)
            expected += entries[i];
        if (outcome.lost > 0) {
            ++failures;
            EXPECT_EQ(outcome.error, ENOSPC);
        }
        ASSERT_EQ(Read(log), expected) << "after entry " << n;
    }
    ASSERT_EQ(failures, 10) << "the file system never filled up";

    fs::remove(small / "ballast");
    const std::vector<std::string> later = {Entry(5000, 700), Entry(5001, 800)};
    EXPECT_EQ(AppendEntries(log.string(), later).written, 2u);
    EXPECT_EQ(Read(log), expected + later[0] + later[1]);
    ::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace trawlet
