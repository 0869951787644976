/*
 * Tests ProgramTraffic's per-program tallies. The fixture publishes owners into a FlowTable
 * through InsertPending and then Resolve. Count records each packet of a flow with its byte size
 * and a nanosecond timestamp, and Rows joins those counts with the table and directory as of a
 * given now. Rows are keyed by program label: "?" appears for flows resolved to no program, "…"
 * for flows still pending or never known, and "[nobody]" for another user's socket. The tests also
 * cover the per-second rate, a flow limit that folds the excess together, and counts that stay
 * with a program after its flow entry leaves the table.
 */
#include "programs/ProgramTraffic.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

namespace trawlet {
namespace {

// Timestamps are nanoseconds.
constexpr std::int64_t kSecond = 1'000'000'000;
const std::array<std::uint8_t, 4> kHere{10, 0, 0, 1};
const std::array<std::uint8_t, 4> kLoopback{127, 0, 0, 1};

class ProgramTrafficTest : public ::testing::Test {
protected:
    // Returns null when no row carries that label, so callers assert before dereferencing.
    const ProgramTrafficRow* Row(const std::vector<ProgramTrafficRow>& rows, const std::string& program)
    {
        for (const auto& row : rows)
            if (row.program == program)
                return &row;
        return nullptr;
    }

    // Publishes owners for a flow as the resolver would.
    void Name(const PacketFlow& flow, ProgramId sender, ProgramId receiver)
    {
        // Owners are stored by end A and end B, so they are swapped when the sender is end B.
        table.InsertPending(flow.key);
        table.Resolve(flow.key, flow.senderIsA ? FlowOwners{sender, receiver} : FlowOwners{receiver, sender});
    }

    FlowTable table{64};
    ProgramDirectory directory;
    ProgramTraffic traffic;
    const ProgramId curl = directory.Add({41, 1000, "curl", "ann"});
    const ProgramId server = directory.Add({300, 1000, "tw-server", "ann"});
    const ProgramId nobody = directory.Add({0, 65534, "", "nobody"});
};

TEST_F(ProgramTrafficTest, CountsEachProgramsPacketsInAndOut)
{
    const PacketFlow request = FlowOfPacket(IPPROTO_TCP, kLoopback, 40000, kLoopback, 8080);
    const PacketFlow reply = FlowOfPacket(IPPROTO_TCP, kLoopback, 8080, kLoopback, 40000);
    const PacketFlow web = FlowOfPacket(IPPROTO_TCP, kHere, 40001, {93, 184, 216, 34}, 443);
    const PacketFlow webBack = FlowOfPacket(IPPROTO_TCP, {93, 184, 216, 34}, 443, kHere, 40001);
    const PacketFlow dns = FlowOfPacket(IPPROTO_UDP, kHere, 40002, {10, 0, 0, 53}, 53);
    const PacketFlow theirs = FlowOfPacket(IPPROTO_UDP, {10, 0, 0, 9}, 5000, kHere, 5353);
    const PacketFlow waiting = FlowOfPacket(IPPROTO_UDP, kHere, 40003, {10, 0, 0, 8}, 9);
    // The web flow's remote end and both ends of dns resolve to no program; `waiting` stays
    // pending and is never resolved.
    Name(request, curl, server);
    Name(web, curl, kProgramNone);
    Name(dns, kProgramNone, kProgramNone);
    Name(theirs, kProgramNone, nobody);
    table.InsertPending(waiting.key);

    const std::int64_t t = 100 * kSecond;
    traffic.Count(request, 100, t);
    traffic.Count(request, 100, t + 1);
    // The reply reverses the request's ports, so it is the same flow key seen from the other end
    // and counts for its receiver.
    traffic.Count(reply, 1000, t + 2);
    traffic.Count(web, 60, t + 3);
    traffic.Count(webBack, 1500, t + 4);
    traffic.Count(dns, 70, t + 5);
    traffic.Count(theirs, 80, t + 6);
    traffic.Count(waiting, 90, t + 7);

    const auto rows = traffic.Rows(table, directory, t + kSecond);
    struct Expected {
        std::string program;
        int pid;
        std::string user;
        std::uint64_t packetsIn, packetsOut, bytesIn, bytesOut;
        std::size_t peers;
        std::int64_t lastSeen;
    };
    // curl takes in reply 1000 + webBack 1500 = 2500 bytes in 2 packets, and sends 100 + 100 + 60
    // = 260 bytes in 3 packets; tw-server takes in 200 and sends 1000; lastSeen is each row's
    // latest Count timestamp, t + 4 for curl.
    const Expected expected[] = {
        {"curl", 41, "ann", 2, 3, 2500, 260, 2, t + 4},   {"tw-server", 300, "ann", 2, 1, 200, 1000, 1, t + 2},
        {"[nobody]", 0, "nobody", 1, 0, 80, 0, 1, t + 6}, {"?", 0, "", 1, 0, 70, 0, 2, t + 5},
        {"\xE2\x80\xA6", 0, "", 1, 0, 90, 0, 2, t + 7},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (const auto& e : expected) {
        const ProgramTrafficRow* row = Row(rows, e.program);
        ASSERT_NE(row, nullptr) << e.program;
        EXPECT_EQ(row->pid, e.pid) << e.program;
        EXPECT_EQ(row->user, e.user) << e.program;
        EXPECT_EQ(row->packetsIn, e.packetsIn) << e.program;
        EXPECT_EQ(row->packetsOut, e.packetsOut) << e.program;
        EXPECT_EQ(row->bytesIn, e.bytesIn) << e.program;
        EXPECT_EQ(row->bytesOut, e.bytesOut) << e.program;
        EXPECT_EQ(row->peers, e.peers) << e.program;
        EXPECT_EQ(row->lastSeenNs, e.lastSeen) << e.program;
    }

    traffic.Clear();
    // After Clear there are no rows, even though the table still holds the owners.
    EXPECT_TRUE(traffic.Rows(table, directory, t).empty());
}

// The rate is what the last whole second carried, in and out.
TEST_F(ProgramTrafficTest, TheRateIsTheLastWholeSecond)
{
    const PacketFlow up = FlowOfPacket(IPPROTO_UDP, kHere, 40000, {10, 0, 0, 2}, 9);
    const PacketFlow down = FlowOfPacket(IPPROTO_UDP, {10, 0, 0, 2}, 9, kHere, 40000);
    Name(up, curl, kProgramNone);
    traffic.Count(up, 100, 10 * kSecond);
    traffic.Count(down, 50, 10 * kSecond + 5);
    // The up and down flows share one key, so second 10 carries 100 + 50 = 150 bytes for curl and
    // second 11 carries 7.
    traffic.Count(up, 7, 11 * kSecond + 1);
    struct Case {
        std::int64_t now;
        std::uint64_t rate;
    };
    // Each rate is what the last whole second before `now` carried: at 11 s + 10 ns that is second
    // 10 (150), at 12 s it is second 11 (7), and at 13 s nothing.
    const Case cases[] = {
        {10 * kSecond + 10, 0},    // the second is not over yet
        {11 * kSecond + 10, 150},  // second 10 just ended
        {12 * kSecond, 7},
        {13 * kSecond, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Row(traffic.Rows(table, directory, c.now), "curl")->bytesLastSecond, c.rate) << c.now;
}

TEST_F(ProgramTrafficTest, FlowsBeyondTheLimitCountTogetherUnderNobody)
{
    // A limit of 2: the first two flows are counted for curl, and the other two land together in
    // the "?" row.
    ProgramTraffic small(2);
    for (std::uint16_t port = 1; port <= 4; ++port) {
        const PacketFlow flow = FlowOfPacket(IPPROTO_UDP, kHere, port, {10, 0, 0, 2}, 9);
        Name(flow, curl, kProgramNone);
        small.Count(flow, 10, kSecond);
    }
    const auto rows = small.Rows(table, directory, kSecond);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(Row(rows, "curl")->packetsOut, 2U);
    EXPECT_EQ(Row(rows, "?")->packetsIn, 2U);
}

// A flow whose entry leaves the table (its socket closed, or it went idle)
// keeps counting for the program it was known to belong to: a program that
// has ended keeps what it sent and received, whether its owners were told
// as the resolver published them or read by the window. One never known
// stays "…".
TEST_F(ProgramTrafficTest, CountsStayWithTheirProgramAfterItsFlowIsGone)
{
    const PacketFlow sent = FlowOfPacket(IPPROTO_UDP, kHere, 40000, {10, 0, 0, 2}, 9);
    const PacketFlow told = FlowOfPacket(IPPROTO_UDP, kHere, 40002, {10, 0, 0, 3}, 9);
    const PacketFlow unknown = FlowOfPacket(IPPROTO_UDP, kHere, 40001, {10, 0, 0, 2}, 9);
    Name(sent, curl, kProgramNone);
    traffic.Count(sent, 100, kSecond);
    traffic.Count(told, 50, kSecond);
    traffic.Count(unknown, 10, kSecond);
    // `told` was never in the table; Remember gives its owners directly, after it was counted.
    traffic.Remember(told.key, told.senderIsA ? FlowOwners{server, kProgramNone} : FlowOwners{kProgramNone, server});
    ASSERT_EQ(Row(traffic.Rows(table, directory, kSecond), "curl")->packetsOut, 1U) << "seen while known";
    // Removing the entry must not move `sent`'s earlier or later counts away from curl: 2 packets
    // and 200 bytes in all.
    table.Remove(sent.key);
    traffic.Count(sent, 100, 2 * kSecond);
    const auto rows = traffic.Rows(table, directory, 2 * kSecond);
    ASSERT_NE(Row(rows, "curl"), nullptr);
    EXPECT_EQ(Row(rows, "curl")->packetsOut, 2U);
    EXPECT_EQ(Row(rows, "curl")->bytesOut, 200U);
    ASSERT_NE(Row(rows, "tw-server"), nullptr);
    EXPECT_EQ(Row(rows, "tw-server")->bytesOut, 50U);
    ASSERT_NE(Row(rows, "\u2026"), nullptr);
    EXPECT_EQ(Row(rows, "\u2026")->packetsIn, 1U);
}

}  // namespace
}  // namespace trawlet
