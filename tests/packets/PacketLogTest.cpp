/*
 * Tests the packet log end to end. Each LoggedStore ties a PacketStore to a PacketLog whose clock
 * is fixed, so every entry's time section is the same. Datagrams go through a PacketIntake with
 * the default filter rules, and the log file is read back raw and compared byte for byte. Expected
 * texts are written with plain line feeds and turned into CR LF by CrLf before comparing. The
 * tests cover entry layout, the per-packet on/off switch, batches, paths that cannot be opened,
 * things planted at the log's path, and concurrent writers.
 */
#include "packets/PacketLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "packets/HeaderDecoders.h"
#include "packets/PacketIntake.h"
#include "packets/PacketStore.h"
#include "support/CrLfText.h"
#include "support/DatagramBuilder.h"
#include "support/OwnedBytes.h"
#include "support/StderrCapture.h"
#include "support/TempDirectory.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;
using testing::DatagramBuilder;

// tm_mon counts from zero and tm_year from 1900, so 2 and 106 give March 2006. The entry prints
// these without zero padding, which gives "5/3/2006" and "9:5:7".
std::tm FixedClock()  // 09:05:07 on 5 March 2006
{
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 106;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

// The whole entry of a UDP datagram from 10.0.0.1:53 to 192.168.1.20:1024
// with the payload "hi", byte for byte as it must land in the file.
const char kUdpEntry[] =
    "---------- Packet ----------\r\n"
    "\t--- TIME ---\r\n"
    "\tDate:\t5/3/2006\r\n"
    "\tTime:\t9:5:7\r\n\r\n"
    "\t--- IP HEADER ---\r\n"
    "\tVersion:\t\t4\r\n"
    "\tIHL:\t\t\t5\r\n"
    "\tTOS Precedence:\t\tRoutine\r\n"
    "\tTOS Delay:\t\tNormal\r\n"
    "\tTOS Throughput:\t\tNormal\r\n"
    "\tTOS Relibility:\t\tNormal\r\n"
    "\tTotal Length:\t\t30\r\n"
    "\tID:\t\t\t4660\r\n"
    "\tReserved\t\t0\r\n"
    "\tFlag DF:\t\tYes\r\n"
    "\tFlag MF:\t\tNo\r\n"
    "\tFragment Offset:\t0\r\n"
    "\tTTL:\t\t\t64\r\n"
    "\tProtocol:\t\t17\r\n"
    "\tChecksum:\t\t43981\r\n"
    "\tSrc IP:\t\t\t10.0.0.1\r\n"
    "\tDst IP:\t\t\t192.168.1.20\r\n\r\n"
    "\t--- UDP HEADER ---\r\n"
    "\tSrc Port:\t\t53\r\n"
    "\tDst Port:\t\t1024\r\n"
    "\tLength:\t\t\t8\r\n"
    "\tChecksum:\t\t48879\r\n\r\n"
    "\t--- DATA ---\r\n"
    "hi"
    "\r\n-------------------------------------\r\n\r\n\r\n";

// TCP section of DatagramBuilder::Tcp(80, 40000, 0x12 (SYN ACK)).
const char kTcpSection[] =
    "\t--- TCP HEADER ---\n"
    "\tSrc Port:\t\t80\n"
    "\tDst Port:\t\t40000\n"
    "\tSeq Num:\t\t16909060\n"
    "\tAck Num:\t\t168496141\n"
    "\tData Offset:\t\t5\n"
    "\tControl URG:\t\tNo\n"
    "\tControl ACK:\t\tYes\n"
    "\tControl PSH:\t\tNo\n"
    "\tControl RST:\t\tNo\n"
    "\tControl SYN:\t\tYes\n"
    "\tControl FIN:\t\tNo\n"
    "\tWindow:\t\t\t65535\n"
    "\tChecksum:\t\t4660\n"
    "\tUrgent Pointer:\t\t0\n\n";

// The entry trailer with plain line feeds; after CrLf it matches the end of kUdpEntry.
const char kEnd[] = "\n-------------------------------------\n\n\n";

// The entry's IP section for a packet, taken from the UDP golden entry with
// the few lines that differ swapped.
std::string Head()
{
    // The packet banner and time section, in line-feed form, matching FixedClock.
    return "---------- Packet ----------\n\t--- TIME ---\n\tDate:\t5/3/2006\n\tTime:\t9:5:7\n\n";
}

// Only the total length and protocol change between test packets; every other IP field keeps the
// value DatagramBuilder gave kUdpEntry.
std::string IpSection(int totalLength, int protocol)
{
    return "\t--- IP HEADER ---\n\tVersion:\t\t4\n\tIHL:\t\t\t5\n\tTOS Precedence:\t\tRoutine\n"
           "\tTOS Delay:\t\tNormal\n\tTOS Throughput:\t\tNormal\n\tTOS Relibility:\t\tNormal\n"
           "\tTotal Length:\t\t" +
           std::to_string(totalLength) +
           "\n\tID:\t\t\t4660\n\tReserved\t\t0\n"
           "\tFlag DF:\t\tYes\n\tFlag MF:\t\tNo\n\tFragment Offset:\t0\n\tTTL:\t\t\t64\n"
           "\tProtocol:\t\t" +
           std::to_string(protocol) +
           "\n\tChecksum:\t\t43981\n"
           "\tSrc IP:\t\t\t10.0.0.1\n\tDst IP:\t\t\t192.168.1.20\n\n";
}

// A store with its log, as the document binds them.
struct LoggedStore {
    // The switch is set in the constructor, before the store can pass any packet to the log.
    LoggedStore(const std::string& fileName, bool logging) : log(FixedClock, fileName) { log.SetEnabled(logging); }
    void SetLoggingEnabled(bool on) { log.SetEnabled(on); }
    PacketLogWriter& Log() { return log.Writer(); }
    std::int32_t Count() const { return store.Count(); }

    // The log is declared before the store, so it is built first and destroyed last; the store
    // keeps a pointer to it as an observer.
    PacketLog log;  // outlives the store, which tells it
    PacketStore store{{&log}};
};

class PacketLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means the temporary directory could not be made, and ASSERT stops the test
        // there.
        ASSERT_FALSE(temp.Path().empty());
        dir = temp.Path();
        // With the default rules, the test datagrams pass the intake and reach the store.
        AddDefaultRules(intake.Filters());
    }

    std::unique_ptr<LoggedStore> NewStore(bool logging)
    {
        return std::make_unique<LoggedStore>((dir / "PacketLog.txt").string(), logging);
    }
    void Intake(LoggedStore& store, const std::vector<std::uint8_t>& datagram, std::int32_t count)
    {
        // The datagram sits at the start of a zeroed 4096-byte buffer, so header fields read past
        // count come out as zero. For example, the bare 20-byte UDP case logs ports 0.
        std::vector<std::uint8_t> buffer(4096, 0);
        std::copy(datagram.begin(), datagram.end(), buffer.begin());
        intake.Take(ReceivedDatagram::Of(buffer, count), store.store);
    }
    void Intake(LoggedStore& store, const std::vector<std::uint8_t>& datagram)
    {
        Intake(store, datagram, static_cast<std::int32_t>(datagram.size()));
    }
    std::string LogText() const
    {
        // Binary mode keeps CR LF as written. A missing file reads as an empty string.
        std::ifstream in(dir / "PacketLog.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const testing::TempDirectory temp{"trawlet-log"};
    fs::path dir;
    PacketIntake intake;
};

// 20 IP bytes plus 8 UDP bytes plus the 2 of "hi" give the Total Length of 30 in kUdpEntry.
const std::vector<std::uint8_t> kUdpHi =
    DatagramBuilder(17, {10, 0, 0, 1}, {192, 168, 1, 20}).Udp(53, 1024).Bytes("hi").Build();

TEST_F(PacketLogTest, UdpEntryByteForByte)
{
    auto store = NewStore(true);
    Intake(*store, kUdpHi);
    // Entries are appended on the writer's own thread, so the file is read only after this wait.
    store->Log().WaitUntilWritten();
    EXPECT_EQ(LogText(), kUdpEntry);
}

TEST_F(PacketLogTest, EntryShapes)
{
    const auto tcp = [](std::string_view data) {
        return DatagramBuilder(6, {10, 0, 0, 1}, {192, 168, 1, 20}).Tcp(80, 40000, 0x12).Bytes(data).Build();
    };
    // The explicit length of 7 keeps the zero byte and everything after it inside the string.
    const std::string binary("a\0b\nc\n\n", 7);
    const auto reservedSet =
        DatagramBuilder(6, {10, 0, 0, 1}, {192, 168, 1, 20}).Tcp(80, 40000, 0xC2, 0x80).Bytes("xyz").Build();
    // With IHL 5 the IP header ends at byte 20. When the transport section is skipped, everything
    // after it is logged as data.
    const std::string reservedPayload(reservedSet.begin() + 20, reservedSet.end());  // TCP header bytes count as data
    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
        std::int32_t count;
        std::string expected;  // with plain line feeds
    } cases[] = {
        {"TCP with data", tcp("GET /\n"), 46,
         Head() + IpSection(46, 6) + kTcpSection + "\t--- DATA ---\nGET /\n" + kEnd},
        {"TCP without data: the data heading alone", tcp(""), 40,
         Head() + IpSection(40, 6) + kTcpSection + "\t--- DATA ---\n" + kEnd},
        {"zero bytes and line feeds in the payload", tcp(binary), 47,
         Head() + IpSection(47, 6) + kTcpSection + "\t--- DATA ---\n" + binary + kEnd},
        {"reserved bits set: no transport section", reservedSet, 43,
         Head() + IpSection(43, 6) + "\t--- DATA ---\n" + reservedPayload + kEnd},
        {"shorter than its headers: no data section", DatagramBuilder(17, {10, 0, 0, 1}, {192, 168, 1, 20}).Build(), 20,
         Head() + IpSection(20, 17) +
             "\t--- UDP HEADER ---\n\tSrc Port:\t\t0\n\tDst Port:\t\t0\n\tLength:\t\t\t0\n\tChecksum:\t\t0\n\n" + kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case removes the file first, because a new log appends to what is already there.
        fs::remove(dir / "PacketLog.txt");
        auto store = NewStore(true);
        Intake(*store, c.datagram, c.count);
        store->Log().WaitUntilWritten();
        // CrLf brings the line-feed template to the log's CR LF line ends before comparing.
        EXPECT_EQ(LogText(), testing::CrLf(c.expected));
    }
}

TEST_F(PacketLogTest, PrecedenceAndFlagTexts)
{
    IpHeaderInfo ip{};
    // Setting these bits to 1 checks the non-default texts. Fields left at zero, such as DF,
    // should print "No".
    ip.lowDelay = ip.highThroughput = ip.highReliability = 1;
    ip.reservedFlag = ip.moreFragments = 1;
    CapturedPacket packet;
    const char* names[] = {
        "Routine",        "Priority", "Immediate", "Flash", "Flash Override", "Critic/Ecp", "Internetwork Control",
        "Network Control"};
    for (std::uint8_t p = 0; p < 8; ++p) {
        ip.precedence = p;
        // packet.ip is replaced on every pass so the formatter sees the new precedence value.
        packet.ip = testing::Hold(packet, std::make_shared<const IpHeaderInfo>(ip));
        // The entry is formatted in memory with the same CR LF layout the file gets; no file is
        // involved.
        const std::string entry = FormatPacketLogEntry(packet, FixedClock());
        EXPECT_NE(entry.find(std::string("\tTOS Precedence:\t\t") + names[p] + "\r\n"), std::string::npos);
        for (const char* line :
             {"\tTOS Delay:\t\tLow\r\n", "\tTOS Throughput:\t\tHigh\r\n", "\tTOS Relibility:\t\tHigh\r\n",
              "\tReserved\t\t1\r\n", "\tFlag DF:\t\tNo\r\n", "\tFlag MF:\t\tYes\r\n"})
            EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    ip.precedence = 8;  // out of range: no line at all
    packet.ip = testing::Hold(packet, std::make_shared<const IpHeaderInfo>(ip));
    EXPECT_EQ(FormatPacketLogEntry(packet, FixedClock()).find("Precedence"), std::string::npos);
}

TEST_F(PacketLogTest, SwitchIsReadPerPacketAndRunsAppend)
{
    {
        // Logging starts off, so only the middle of the three packets below should produce an
        // entry.
        auto store = NewStore(false);
        Intake(*store, kUdpHi);
        EXPECT_FALSE(fs::exists(dir / "PacketLog.txt")) << "logging off touches no file";
        store->SetLoggingEnabled(true);
        Intake(*store, kUdpHi);
        store->SetLoggingEnabled(false);
        Intake(*store, kUdpHi);
        // The store keeps every packet whatever the log's switch says.
        EXPECT_EQ(store->Count(), 3);
    }
    // No WaitUntilWritten here: ending the block destroys the log, and the pending entry must
    // still reach the file.
    EXPECT_EQ(LogText(), kUdpEntry);
    // A new log on the same path appends to the earlier run's text instead of replacing it.
    auto secondRun = NewStore(true);
    Intake(*secondRun, kUdpHi);
    secondRun->Log().WaitUntilWritten();
    EXPECT_EQ(LogText(), std::string(kUdpEntry) + kUdpEntry);
}

// The packets of one ring block are logged together, in one text: entry for
// entry what they would be one by one, payload line feeds included.
TEST_F(PacketLogTest, ABatchIsLoggedEntryForEntry)
{
    const auto tcp = [](std::string_view data) {
        return DatagramBuilder(6, {10, 0, 0, 1}, {192, 168, 1, 20}).Tcp(80, 40000, 0x12).Bytes(data).Build();
    };
    // The mix covers both protocols, a payload with LF and CR LF, an empty payload and a repeated
    // datagram.
    const std::vector<std::vector<std::uint8_t>> datagrams = {kUdpHi, tcp("line\nline\r\n"), tcp(""), kUdpHi};
    std::string oneByOne;
    {
        auto store = NewStore(true);
        for (const auto& d : datagrams)
            Intake(*store, d);
        store->Log().WaitUntilWritten();
        oneByOne = LogText();
        fs::remove(dir / "PacketLog.txt");
    }
    auto store = NewStore(true);
    // This intake only gathers packets until HandOver passes them to the store as one batch.
    PacketIntake gathering;
    AddDefaultRules(gathering.Filters());
    for (const auto& d : datagrams)
        gathering.Gather(ReceivedDatagram::Of(d, static_cast<std::int32_t>(d.size())), store->store);
    EXPECT_FALSE(fs::exists(dir / "PacketLog.txt")) << "nothing before the batch is handed over";
    gathering.HandOver(store->store);
    store->Log().WaitUntilWritten();
    EXPECT_EQ(LogText(), oneByOne);
    // Written counts entries, not bytes: one per datagram, so four.
    EXPECT_EQ(store->Log().Written(), datagrams.size());
}

TEST_F(PacketLogTest, UnopenableFileCostsOnlyTheEntry)
{
    // The parent directory does not exist. The log does not create it, so only this entry is lost.
    auto store = std::make_unique<LoggedStore>((dir / "missing" / "PacketLog.txt").string(), true);
    Intake(*store, kUdpHi);
    EXPECT_EQ(store->Count(), 1);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A link, a directory or a FIFO planted in the log's place is never written
// through; packets are stored as ever, and once a regular file can be made
// there it gets the next entry. Stderr tells both turns.
TEST_F(PacketLogTest, WhatIsPlantedInTheLogsPlaceIsNotWrittenThrough)
{
    const fs::path log = dir / "PacketLog.txt";
    const fs::path victim = dir / ".bashrc";
    const struct {
        const char* name;
        void (*plant)(const fs::path& log, const fs::path& victim);
    } cases[] = {
        {"link", [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim, log); }},
        {"directory", [](const fs::path& log, const fs::path&) { fs::create_directory(log); }},
        {"FIFO", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "keep" is four bytes, so an unchanged size shows nothing was appended through the
        // planted path.
        std::ofstream(victim, std::ios::binary) << "keep";
        c.plant(log, victim);
        // Capture starts after planting, so only this case's stderr lines are collected.
        const testing::StderrCapture stderrText;
        auto store = NewStore(true);
        Intake(*store, kUdpHi);
        store->Log().WaitUntilWritten();
        EXPECT_EQ(store->Count(), 1) << "capture goes on";
        EXPECT_EQ(fs::file_size(victim), 4u);

        // Freeing the name lets the next entry create a regular file there.
        fs::remove(log);
        Intake(*store, kUdpHi);
        store->Log().WaitUntilWritten();
        EXPECT_EQ(store->Count(), 2);
        EXPECT_EQ(LogText(), kUdpEntry);
        const std::string lines = stderrText.Text();
        // rfind from position 0 returning 0 means stderr begins with this line.
        EXPECT_EQ(lines.rfind("trawlet: cannot write " + log.string() + ": ", 0), 0u) << lines;
        EXPECT_NE(lines.find("\ntrawlet: " + log.string() + " is written again; 1 entry was lost meanwhile\n"),
                  std::string::npos)
            << lines;
        // The fresh log is removed so the next case can plant its own thing at the path.
        fs::remove(log);
    }
}

TEST_F(PacketLogTest, EntriesFromSeveralThreadsNeverInterleave)
{
    auto store = NewStore(true);
    // 200 entries from four threads all go through the one shared intake and store.
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                Intake(*store, kUdpHi);
        });
    for (std::thread& t : threads)
        t.join();
    store->Log().WaitUntilWritten();
    std::string expected;
    for (int i = 0; i < kThreads * kEach; ++i)
        expected += kUdpEntry;
    // Any interleaving would break the exact concatenation of 200 whole entries.
    EXPECT_EQ(LogText(), expected);
}

}  // namespace
}  // namespace trawlet
