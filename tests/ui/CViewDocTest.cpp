/*
 * Tests how the capture document starts and stops capture, reports a refused capture, keeps its
 * widget registry, logs packets and saves them to a file. Each test builds a CViewDoc from
 * scripted seams and overrides the few it checks: local addresses, capture source, access, message
 * box, clock, save dialog and window notice. Datagrams reach the document's packet store either
 * from a real loopback socket or through an intake, by hand. Saved files are read back with tshark
 * when it is installed, and those checks are skipped otherwise.
 */
#include "app/CViewDoc.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "ScriptedSeams.h"
#include "capture/RawListener.h"
#include "filters/FilterSet.h"
#include "packets/PacketIntake.h"
#include "programs/DnsBuilder.h"
#include "support/DatagramBuilder.h"
#include "support/NetworkNamespace.h"
#include "support/StderrCapture.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace trawlet {
namespace {

using testing::OwnNetworkNamespace;

// Sends count copies of the 8-byte text "datagram" to UDP port 40405 on loopback; the first test
// expects exactly that port and payload length in the stored packet.
void SendUdpToLoopback(int count)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(40405);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i)
        sendto(fd, "datagram", 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

using Boxes = std::vector<std::pair<std::string, std::string>>;

// Runs a real capture, so it needs its own network namespace and skips when one cannot be made.
TEST(DocumentCapture, OneListenerForTheMachineAndNoBox)
{
    // Never the machine's own network: its loopback alone, in a namespace.
    const OwnNetworkNamespace space;
    // An empty skip reason means the namespace is in place.
    if (!space.SkipReason().empty())
        GTEST_SKIP() << space.SkipReason();
    Boxes boxes;
    CViewDoc::Seams seams = test::ScriptedSeams();
    // An address the machine does not hold no longer matters: capture is of
    // every interface, not of each address.
    seams.localAddresses = [] { return std::string("127.0.0.1 192.0.2.77 "); };
    seams.captureSource = [] { return std::make_shared<LocalCaptureSource>(); };  // this process may
    seams.messageBox = [&boxes](const std::string& text, const std::string& caption) {
        boxes.emplace_back(text, caption);
    };
    CViewDoc document(seams);
    document.StartCapture();
    EXPECT_EQ(boxes, Boxes{});
    // One listener covers the whole machine, however many addresses the seam lists.
    ASSERT_EQ(document.Listeners().size(), 1u);
    ASSERT_NE(document.packetStore, nullptr);

    // What the loopback listener hears goes through the intake into the store.
    SendUdpToLoopback(5);
    // Waits for at least five packets, then checks for exactly five, so a stray sixth packet on
    // the loopback would fail the test.
    testing::WaitUntil([&] { return document.packetStore->Count() >= 5; });
    EXPECT_EQ(document.packetStore->Count(), 5);
    const CapturedPacket first = document.packetStore->GetAt(0);
    ASSERT_TRUE(first.udp);
    EXPECT_EQ(first.udp->destinationPort, 40405);
    EXPECT_EQ(first.payloadLength, 8);

    // Stopping drops every listener and the store, and the second call must find nothing to undo.
    document.StopCapture();
    EXPECT_TRUE(document.Listeners().empty());
    EXPECT_EQ(document.packetStore, nullptr);
    document.StopCapture();  // a second time: nothing left to do
}

// One failure box names every address the capture would have covered, then
// the reason in the system's words and, when permission was refused, the one
// fix that applies to this user and this installation. The packet list gets
// the same in one line. Capture comes from a seam that fails as the helper
// would, so no privilege is needed here.
struct FailureCase {
    // Suffix of the generated test name.
    const char* name;
    // The errno value the refused capture source fails with.
    int helperError;
    // Chooses which remedy text, if any, follows a refused permission.
    Installation installation;
    // Expected box text; the same text, prefixed with "trawlet: ", is expected on stderr.
    const char* text;
    // Expected one-line form, as shown in the packet list.
    const char* line;
};

// Runs the same test once for each row of the table below.
class ListenFailureBox : public ::testing::TestWithParam<FailureCase> {};

// Needs no namespace and no privilege: the capture source always fails with the row's errno.
TEST_P(ListenFailureBox, GivesTheReasonAndForARefusedPermissionTheFix)
{
    Boxes boxes;
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string("127.0.0.1 10.1.2.3 "); };
    const int error = GetParam().helperError;
    seams.captureSource = [error] { return std::make_shared<test::RefusedCapture>(error); };
    const Installation installation = GetParam().installation;
    seams.captureAccess = [installation] { return CaptureAccess{"lena", installation}; };
    seams.messageBox = [&boxes](const std::string& text, const std::string& caption) {
        boxes.emplace_back(text, caption);
    };
    CViewDoc document(seams);
    ::testing::internal::CaptureStderr();
    document.StartCapture();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Exactly one box, with the caption "Error".
    EXPECT_EQ(boxes, (Boxes{{GetParam().text, "Error"}}));
    EXPECT_EQ(err, std::string("trawlet: ") + GetParam().text + "\n");
    // A failed start must leave no listener behind.
    EXPECT_EQ(document.CaptureFailure(), GetParam().line);
    EXPECT_TRUE(document.Listeners().empty());
}

// Only the EACCES and EPERM rows carry a remedy line, and the installation picks which one: group
// membership for a package, a privileged run for a source tree. ENOENT and EMFILE end after the
// system's reason.
INSTANTIATE_TEST_SUITE_P(
    Table, ListenFailureBox,
    ::testing::Values(
        FailureCase{"HelperNotOursFromAPackage", EACCES, Installation::Package,
                    "Failed to listen on: 127.0.0.1, 10.1.2.3\nPermission denied\nFix: "
                    "sudo adduser lena trawlet, then log out and log in again.",
                    "No capture: Permission denied. Fix: sudo adduser lena trawlet, then log out and log in again."},
        FailureCase{"HelperWithoutCapabilitiesInASourceTree", EPERM, Installation::SourceTree,
                    "Failed to listen on: 127.0.0.1, 10.1.2.3\nOperation not permitted\nFix: "
                    "make run in the source tree (it gives the capture helper its privileges).",
                    "No capture: Operation not permitted. Fix: "
                    "make run in the source tree (it gives the capture helper its privileges)."},
        FailureCase{"HelperMissing", ENOENT, Installation::Package,
                    "Failed to listen on: 127.0.0.1, 10.1.2.3\nNo such file or directory",
                    "No capture: No such file or directory."},
        FailureCase{"TooManyFiles", EMFILE, Installation::SourceTree,
                    "Failed to listen on: 127.0.0.1, 10.1.2.3\nToo many open files",
                    "No capture: Too many open files."}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an address of its own the machine shows nothing yet: a capture
// that cannot start says why on stderr and stops the start with no box.
TEST(DocumentCapture, NoAddressNoBoxButTheReasonOnStderr)
{
    // With an empty address list the failure text ends "listen on: " with nothing after it.
    Boxes boxes;
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string(); };
    seams.captureSource = [] { return std::make_shared<test::RefusedCapture>(ENOENT); };
    seams.messageBox = [&boxes](const std::string& text, const std::string& caption) {
        boxes.emplace_back(text, caption);
    };
    CViewDoc document(seams);
    ::testing::internal::CaptureStderr();
    document.StartCapture();
    // The reason still reaches stderr, but no box is shown.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "trawlet: Failed to listen on: \nNo such file or directory\n");
    EXPECT_EQ(boxes, Boxes{});
    EXPECT_TRUE(document.Listeners().empty());
}

// Register keeps duplicates: Lookup returns the first widget given a name, matches
// case-sensitively and does not match a prefix.
TEST(DocumentCapture, RegistryFindsTheFirstOfAName)
{
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string(); };
    CViewDoc document(seams);
    QWidget first, second;
    document.Register(&first, "CViewWifi");
    document.Register(&second, "CViewWifi");
    EXPECT_EQ(document.Lookup("CViewWifi"), &first);
    EXPECT_EQ(document.Lookup("cviewwifi"), nullptr);
    EXPECT_EQ(document.Lookup("CViewWif"), nullptr);
}

// Capture > Save Packets As through the document: the name it offers, and
// what it asked for and was told.
struct SaveRun {
    // Builds a started document whose clock is fixed, so the file name it suggests is known in
    // advance. Its save dialog records what it was offered and answers with chosen; an empty
    // chosen stands for a cancel.
    explicit SaveRun(std::string chosen)
    {
        CViewDoc::Seams seams = test::ScriptedSeams();
        seams.packetLogClock = [] {
            std::tm t{};
            t.tm_year = 2026 - 1900;
            t.tm_mon = 11;
            t.tm_mday = 5;
            t.tm_hour = 9;
            t.tm_min = 4;
            t.tm_sec = 7;
            return t;
        };
        seams.saveFileName = [this, chosen](const std::string& offered) {
            suggested = offered;
            return chosen;
        };
        // Only the box text is kept; the caption is ignored.
        seams.messageBox = [this](const std::string& text, const std::string&) { boxes.push_back(text); };
        document = std::make_unique<CViewDoc>(seams);
        document->StartCapture();
    }

    // A datagram as a listener hands it over, in a buffer of its size.
    template <typename Take>
    static void Hand(const std::vector<std::uint8_t>& datagram, std::int64_t timestampNs, Take take)
    {
        // The datagram is copied into the front of a full-size buffer, and its own length is
        // passed separately, as a listener would pass them.
        std::vector<std::uint8_t> buffer(RawListener::kBufferSize);
        std::copy(datagram.begin(), datagram.end(), buffer.begin());
        ReceivedDatagram received = ReceivedDatagram::Of(buffer, static_cast<std::int32_t>(datagram.size()));
        // The timestamp carries through to the saved file's frame times.
        received.timestampNs = timestampNs;
        // Interface index 1, which the saved file names "lo".
        received.ifindex = 1;
        take(received);
    }
    // The datagram to the intake, as a listener hands it over.
    void Receive(const std::vector<std::uint8_t>& datagram, std::int64_t timestampNs)
    {
        // Uses the run's own intake rather than the document's, so the document's program watch
        // never sees these datagrams; its filters must be set on run.intake.
        Hand(datagram, timestampNs,
             [this](const ReceivedDatagram& received) { intake.Take(received, *document->packetStore); });
    }
    // The same through the document's own intake, as its receive thread
    // takes a datagram: seen by the program watch.
    void ReceiveLive(const std::vector<std::uint8_t>& datagram, std::int64_t timestampNs)
    {
        // Gather comes before HandOver, as on the receive thread; the packet only reaches the
        // store on hand-over.
        Hand(datagram, timestampNs, [this](const ReceivedDatagram& received) {
            document->Intake().Gather(received, *document->packetStore);
            document->Intake().HandOver(*document->packetStore);
        });
    }

    std::unique_ptr<CViewDoc> document;
    // Separate from the document's intake and needs its own rules; see Receive.
    PacketIntake intake;
    // What the save dialog was offered.
    std::string suggested;
    std::vector<std::string> boxes;
};

// A packet log that cannot be written is said in the window as well, once
// for the spell of failing, not once per entry.
TEST(DocumentCapture, APacketLogThatCannotBeWrittenIsToldInTheWindow)
{
    // A fresh temporary directory; an empty path means it could not be made.
    const testing::TempDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    std::mutex lock;
    std::vector<std::string> told;
    CViewDoc::Seams seams = test::ScriptedSeams();
    // Points the log into a directory that does not exist, so every write fails with ENOENT.
    seams.packetLogFile = (dir.Path() / "gone" / "PacketLog.txt").string();  // its directory does not exist
    // Notices may arrive from the log writer's thread, so appends are guarded.
    seams.windowNotice = [&](const std::string& line) {
        const std::lock_guard guard(lock);
        told.push_back(line);
    };
    CViewDoc document(seams);
    document.StartCapture();
    AddDefaultRules(document.Filters());
    document.SetPacketLogging(true);
    std::vector<std::uint8_t> buffer(RawListener::kBufferSize);
    const auto d = testing::DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Build();
    std::copy(d.begin(), d.end(), buffer.begin());
    const testing::StderrCapture stderrText;
    // Three failing entries. Waiting after each lets each write attempt finish before the next,
    // yet only one notice is expected for the whole run of failures.
    for (int i = 0; i < 3; ++i) {
        document.Intake().Take(ReceivedDatagram::Of(buffer, static_cast<std::int32_t>(d.size())),
                               *document.packetStore);
        document.packetLog->Writer().WaitUntilWritten();
    }
    // Holding the lock while reading makes sure no notice is still being appended.
    const std::lock_guard guard(lock);
    EXPECT_EQ(told, std::vector<std::string>{"cannot write " + seams.packetLogFile +
                                             ": No such file or directory; "
                                             "its entries are lost until it can be written again"});
}

class DocumentSave : public ::testing::Test {
protected:
    // The pid in the name keeps test processes running at the same time out of each other's
    // directory.
    DocumentSave() : dir(std::filesystem::temp_directory_path() / ("trawlet-save-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir);
    }
    // Removes whatever a test wrote, the directory included.
    ~DocumentSave() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

TEST_F(DocumentSave, WritesTheStoresPacketsOldestFirstAsPeersReadThem)
{
    const std::filesystem::path file = dir / "saved.pcapng";
    SaveRun run(file.string());
    AddDefaultRules(run.intake.Filters());
    using testing::DatagramBuilder;
    // Packets follow at t0 plus 1 µs, 2 ms and 3 s, so the saved frame times differ in their
    // microsecond, millisecond and second digits.
    const std::int64_t t0 = 1'765'000'000'123'456'789;
    run.Receive(DatagramBuilder(6, {10, 0, 0, 1}, {192, 168, 1, 20}).Tcp(443, 51000).Bytes("hello").Build(), t0);
    run.Receive(DatagramBuilder(17, {192, 168, 1, 20}, {8, 8, 8, 8}).Udp(53000, 53).Bytes("q").Build(), t0 + 1000);
    run.Receive(DatagramBuilder(6, {172, 16, 0, 5}, {172, 16, 0, 6}).Tcp(1234, 80, 0xC0).Build(), t0 + 2'000'000);
    run.Receive(
        DatagramBuilder(17, {192, 168, 1, 20}, {10, 0, 0, 9}).Udp(40000, 9999).Bytes(std::string(5000, 'x')).Build(),
        t0 + 3'000'000'000);
    ASSERT_EQ(run.document->packetStore->Count(), 4);
    // The stored row has no TCP part, yet the file must still decode it as TCP on ports 1234 to
    // 80.
    ASSERT_FALSE(run.document->packetStore->GetAt(2).tcp) << "the reserved bits make it a \"???\" row";

    run.document->SavePacketsAs();
    // The suggested name comes from the fixed clock and sits in the current directory.
    EXPECT_EQ(run.suggested, QDir::current().filePath("Trawlet-20261205-090407.pcapng").toStdString());
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    ASSERT_TRUE(std::filesystem::is_regular_file(file));

    // The file exists at this point, so without tshark the test stops here as a skip.
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh test installs it): file not read back";
    // One row per frame, with fields separated by '|'; a TCP row leaves the UDP ports empty, and a
    // UDP row leaves the TCP ports empty.
    const std::string command = "tshark -r '" + file.string() +
                                "' -T fields -E separator='|' -e frame.len -e frame.cap_len -e ip.src -e ip.dst"
                                " -e tcp.srcport -e tcp.dstport -e udp.srcport -e udp.dstport -e ip.proto"
                                " -e frame.time_epoch 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr)
        text += line;
    ASSERT_EQ(::pclose(out), 0) << "tshark could not read the file";
    // The time as tshark prints it, to the microsecond.
    auto epoch = [](std::int64_t ns) {
        char t[40];
        std::snprintf(t, sizeof t, "%lld.%06lld", static_cast<long long>(ns / 1'000'000'000),
                      static_cast<long long>(ns / 1000 % 1'000'000));
        return std::string(t);
    };
    // Frame lengths are whole IP packets: 45 = 20 + 20 + 5 payload bytes, 29 = 20 + 8 + 1, 40 = 20
    // + 20, 5028 = 20 + 8 + 5000. Equal frame and captured lengths mean nothing was cut.
    std::string expected = "45|45|10.0.0.1|192.168.1.20|443|51000|||6|" + epoch(t0) + "\n" +
                           "29|29|192.168.1.20|8.8.8.8|||53000|53|17|" + epoch(t0 + 1000) + "\n" +
                           "40|40|172.16.0.5|172.16.0.6|1234|80|||6|" + epoch(t0 + 2'000'000) + "\n" +
                           "5028|5028|192.168.1.20|10.0.0.9|||40000|9999|17|" + epoch(t0 + 3'000'000'000) + "\n";
    // tshark prints nanosecond digits after the microseconds.
    std::string got;
    std::stringstream lines(text);
    for (std::string row; std::getline(lines, row);) {
        // The last dot of a row is the one in the time, because the time is the last field.
        // Keeping six digits after it drops the nanoseconds, and a row with no longer time is kept
        // as it is.
        const auto dot = row.rfind('.');
        got += (dot != std::string::npos && row.size() > dot + 7 ? row.substr(0, dot + 7) : row) + "\n";
    }
    EXPECT_EQ(got, expected);

    // Each packet's interface named as the ring named it (index 1, loopback).
    FILE* names =
        ::popen(("tshark -r '" + file.string() + "' -T fields -e frame.interface_name 2>/dev/null").c_str(), "r");
    ASSERT_NE(names, nullptr);
    std::string interfaces;
    while (std::fgets(line, sizeof line, names) != nullptr)
        interfaces += line;
    ::pclose(names);
    // Four frames, each on interface "lo".
    EXPECT_EQ(interfaces, "lo\nlo\nlo\nlo\n");
}

// Each packet's program goes into the file as its comment, and the names
// learned from DNS replies as a name resolution block, as peers read them.
TEST_F(DocumentSave, KeepsEachPacketsProgramAndTheLearnedNames)
{
    const std::filesystem::path file = dir / "named.pcapng";
    SaveRun run(file.string());
    // A socket of this process, whose datagram the list names.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::uint16_t port = ntohs(address.sin_port);

    using testing::DatagramBuilder;
    using testing::DnsBuilder;
    const std::string sent = "hello";
    // Fed through the document's own intake, so the program watch can attribute this flow to the
    // bound socket.
    run.ReceiveLive(DatagramBuilder(17, {127, 0, 0, 1}, {127, 0, 0, 1}).Udp(port, 9).Bytes(sent).Build(), 1000);
    DnsBuilder reply(0x8180, 1, 1);
    reply.Name("peer.example").Question();
    reply.Name("peer.example").Record(1, {10, 9, 9, 9});
    const auto answer = reply.Build();
    run.ReceiveLive(DatagramBuilder(17, {10, 0, 0, 53}, {10, 0, 0, 1})
                        .Udp(53, 40000)
                        .Bytes(std::string(answer.begin(), answer.end()))
                        .Build(),
                    2000);
    run.ReceiveLive(DatagramBuilder(6, {10, 0, 0, 1}, {10, 9, 9, 9}).Tcp(40001, 443).Build(), 3000);
    ASSERT_EQ(run.document->packetStore->Count(), 3);
    // The save must wait until every flow is resolved, or the comments would be missing. The
    // socket stays open until then so its owner can be found.
    ASSERT_TRUE(testing::WaitUntil([&] {
        for (int i = 0; i < 3; ++i) {
            if (run.document->Programs().Lookup(run.document->packetStore->GetAt(i).flow).state != FlowState::Resolved)
                return false;
        }
        return true;
    }));
    ::close(fd);

    run.document->SavePacketsAs();
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh test installs it): file not read back";
    const auto tshark = [&](const std::string& options) {
        FILE* out = ::popen(("tshark -r '" + file.string() + "' " + options + " 2>/dev/null").c_str(), "r");
        std::string text;
        char line[4096];
        while (out != nullptr && std::fgets(line, sizeof line, out) != nullptr)
            text += line;
        if (out != nullptr)
            ::pclose(out);
        return text;
    };
    // The expected comment is the process name from /proc plus the pid. The DNS and TCP packets
    // match no local socket and get "?".
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const std::string program = name + " (" + std::to_string(::getpid()) + ")";
    EXPECT_EQ(tshark("-T fields -e frame.comment"), program + "\n?\n?\n");
    // The file's own names, no resolver asked.
    EXPECT_EQ(tshark("-N n -o nameres.use_external_name_resolver:FALSE -Y tcp -T fields -e ip.dst_host"),
              "peer.example\n");
}

TEST_F(DocumentSave, AFailureIsShownWithItsReasonAndACancelWritesNothing)
{
    // The parent directory does not exist, and the save must not create it.
    const std::filesystem::path file = dir / "missing" / "saved.pcapng";
    SaveRun failing(file.string());
    failing.document->SavePacketsAs();
    ASSERT_EQ(failing.boxes.size(), 1u);
    // The box gives a general line, then the directory and the system's reason for ENOENT.
    EXPECT_EQ(failing.boxes[0], "The packets could not be saved.\nCannot create a file in " +
                                    (dir / "missing").string() + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // An empty answer from the dialog is a cancel: no box and no file.
    SaveRun cancelled("");
    cancelled.document->SavePacketsAs();
    EXPECT_TRUE(cancelled.boxes.empty());
    // An empty directory also shows that the failed save above left nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing written";
}

}  // namespace
}  // namespace trawlet
