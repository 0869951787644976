#include "packets/PacketLogWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/StderrCapture.h"
#include "support/TempDirectory.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Entry(int n)
{
    std::string entry = "entry " + std::to_string(n) + " ";
    entry.resize(98, '.');
    return entry + "\r\n";
}

// A gate the writer thread waits at inside its append: a pipe, so that
// closing the write end opens it for good, for a thread left behind too.
// Atomic: a thread left behind by one test reads it while the next test
// makes its own.
std::atomic<int> gateOut{-1}, gateIn{-1};

void WaitAtGate()
{
    char byte;
    while (::read(gateOut, &byte, 1) < 0 && errno == EINTR) {
    }
}

AppendOutcome AppendAfterGate(const std::string& fileName, std::span<const std::string_view> entries, KeptLogFile& kept)
{
    WaitAtGate();
    return AppendEntries(fileName, entries, kept);
}

// A file system that stopped answering: the call returns only when the gate
// opens, and then reports nothing written.
AppendOutcome HangUntilGate(const std::string&, std::span<const std::string_view> entries, KeptLogFile&)
{
    WaitAtGate();
    return {0, entries.size(), EIO};
}

class PacketLogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.Path().empty());
        dir = temp.Path();
        file = dir / "PacketLog.txt";
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        gateOut = ends[0];
        gateIn = ends[1];
    }
    void TearDown() override { OpenGate(); }
    static void OpenGate()
    {
        const int in = gateIn.exchange(-1);
        if (in >= 0)
            ::close(in);
        // The read end stays: a thread left behind may still be reading it.
    }

    const testing::TempDirectory temp{"trawlet-logwriter"};
    fs::path dir;
    fs::path file;
};

TEST_F(PacketLogWriterTest, EntriesArriveInOrderAndTheFileMayMoveBetweenBatches)
{
    PacketLogWriter writer(file.string());
    std::string first, second;
    for (int n = 0; n < 500; ++n) {
        writer.Write(Entry(n));
        first += Entry(n);
    }
    writer.WaitUntilWritten();
    // Nothing holds the file open: moved away, it is made anew.
    fs::rename(file, dir / "moved");
    for (int n = 500; n < 1000; ++n) {
        writer.Write(Entry(n));
        second += Entry(n);
    }
    writer.WaitUntilWritten();
    EXPECT_EQ(Read(dir / "moved"), first);
    EXPECT_EQ(Read(file), second);
    EXPECT_EQ(writer.Written(), 1000u);
    EXPECT_EQ(writer.Lost(), 0u);
}

// Between batches another file is moved in under the log's name: it is not
// written, and stderr says why; once the name is free again, the log is made
// anew.
TEST_F(PacketLogWriterTest, AFileSwappedInBetweenBatchesIsNeverWritten)
{
    const testing::StderrCapture stderrText;
    PacketLogWriter writer(file.string());
    writer.Write(Entry(0));
    writer.WaitUntilWritten();

    std::ofstream(dir / "planted", std::ios::binary) << "planted";
    fs::rename(dir / "planted", file);
    writer.Write(Entry(1));
    writer.WaitUntilWritten();
    EXPECT_EQ(Read(file), "planted");

    fs::remove(file);
    writer.Write(Entry(2));
    writer.WaitUntilWritten();
    EXPECT_EQ(Read(file), Entry(2));
    EXPECT_EQ(writer.Written(), 2u);
    EXPECT_EQ(writer.Lost(), 1u);
    EXPECT_EQ(stderrText.Text(),
              "trawlet: cannot write " + file.string() +
                  ": another file has taken its place; its entries are lost until it can be written again\n"
                  "trawlet: " +
                  file.string() + " is written again; 1 entry was lost meanwhile\n");
}

TEST_F(PacketLogWriterTest, WritesFromSeveralThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 3, kEach = 2000;
    {
        PacketLogWriter writer(file.string());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&writer, t] {
                for (int i = 0; i < kEach; ++i)
                    writer.Write(Entry(t * kEach + i));
            });
        for (std::thread& t : threads)
            t.join();
    }
    const std::string text = Read(file);
    ASSERT_EQ(text.size(), std::size_t{kThreads * kEach} * Entry(0).size());
    std::vector<int> last(kThreads, -1);
    for (std::size_t at = 0; at < text.size(); at += Entry(0).size()) {
        const int n = std::stoi(text.substr(at + 6, 8));
        ASSERT_EQ(text.compare(at, Entry(n).size(), Entry(n)), 0) << "whole entries only";
        EXPECT_GT(n, last[static_cast<std::size_t>(n / kEach)]);
        last[static_cast<std::size_t>(n / kEach)] = n;
    }
}

// The queue's bound holds: the next entry's writer waits, and nothing is
// dropped meanwhile.
TEST_F(PacketLogWriterTest, AFullQueueMakesTheNextWriteWait)
{
    PacketLogWriter writer(file.string(), AppendAfterGate, 3 * Entry(0).size(), 60s);
    for (int n = 0; n < 3; ++n)
        writer.Write(Entry(n));
    std::atomic<bool> returned{false};
    std::thread receiver([&] {
        writer.Write(Entry(3));
        returned = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(returned) << "the fourth entry went past a full queue";
    OpenGate();
    receiver.join();
    writer.WaitUntilWritten();
    EXPECT_EQ(Read(file), Entry(0) + Entry(1) + Entry(2) + Entry(3));
    EXPECT_EQ(writer.Lost(), 0u);
}

TEST_F(PacketLogWriterTest, AtTheEndEveryQueuedEntryIsWritten)
{
    std::string expected;
    std::thread opener;
    {
        PacketLogWriter writer(file.string(), AppendAfterGate, PacketLogWriter::kQueueBytes, 60s);
        for (int n = 0; n < 300; ++n) {
            writer.Write(Entry(n));
            expected += Entry(n);
        }
        // The file system is slow, not stuck: the end waits for it.
        opener = std::thread([] {
            std::this_thread::sleep_for(100ms);
            OpenGate();
        });
    }
    opener.join();
    EXPECT_EQ(Read(file), expected);
}

// A writer stuck in a call that never returns is left behind: the end does
// not wait for it, a full queue no longer holds the receive thread, and the
// entries it never wrote are counted and told.
TEST_F(PacketLogWriterTest, AStuckWriterIsLeftBehindAndItsEntriesCountedLost)
{
    const testing::StderrCapture stderrText;
    {
        PacketLogWriter writer(file.string(), HangUntilGate, 2 * Entry(0).size(), 100ms);
        writer.Write(Entry(0));  // the writer takes it and hangs
        writer.Write(Entry(1));
        writer.Write(Entry(2));  // full: waits until the writer counts as stuck, then drops it
        EXPECT_EQ(writer.Lost(), 1u);
    }
    EXPECT_EQ(stderrText.Text(),
              "trawlet: cannot write " + file.string() +
                  ": the file system does not answer; its entries are lost until it can be written again\n"
                  "trawlet: " +
                  file.string() + ": 2 entries were not written before the end: the file system does not answer\n");
    EXPECT_FALSE(fs::exists(file));
    // The thread left behind comes back now and ends on its own.
}

TEST_F(PacketLogWriterTest, StderrSaysWhenTheLogFailsAndWhenItIsWrittenAgain)
{
    const testing::StderrCapture stderrText;
    const fs::path missing = dir / "gone";
    const fs::path log = missing / "PacketLog.txt";
    PacketLogWriter writer(log.string());
    writer.Write(Entry(0));
    writer.Write(Entry(1));
    writer.WaitUntilWritten();
    fs::create_directory(missing);
    writer.Write(Entry(2));
    writer.WaitUntilWritten();
    EXPECT_EQ(Read(log), Entry(2));
    EXPECT_EQ(writer.Lost(), 2u);
    EXPECT_EQ(writer.Written(), 1u);
    EXPECT_EQ(stderrText.Text(), "trawlet: cannot write " + log.string() +
                                     ": No such file or directory; its entries are lost until it can be written again\n"
                                     "trawlet: " +
                                     log.string() + " is written again; 2 entries were lost meanwhile\n");
}

}  // namespace
}  // namespace trawlet
