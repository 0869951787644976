// File > Open and `trawlet FILE` against live capture: one loopback exchange
// is captured at once by Trawlet, tcpdump and dumpcap; the files the two
// peers write and Trawlet's own Save As then open into the list with the
// same rows, cell for cell, as the live capture listed.

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptedSeams.h"
#include "app/CMainFrame.h"
#include "app/CViewDoc.h"
#include "capture/CaptureSource.h"
#include "packets/CViewPacket.h"
#include "support/NetworkNamespace.h"
#include "support/TempDirectory.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;
using testing::OwnNetworkNamespace;

// The UDP payload sent last, to port 40499. Its row showing last in the live list, and its bytes
// turning up in both peers' files, mark the end of the exchange.
constexpr char kMarker[] = "trawlet-open-test-end";
// The payload of the raw-IP probe, resent until both peers hold it in their files.
constexpr char kProbe[] = "trawlet-open-test-probe";
constexpr int kProbeProtocol = 253;  // for experiments (RFC 3692): neither TCP nor UDP
// The upper bound of each wait; every wait returns as soon as its condition holds.
constexpr int kWaitMs = 20000;       // only against a hang

// The whole file as bytes, or an empty string if it cannot be opened. The tests search it for the
// probe and marker payloads.
std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool OnPath(const char* tool)
{
    // Asks the shell, where command -v exits 0 only when the tool is found.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A peer capturing loopback into a file, started in this thread's network
// namespace, its messages in `errors`.
class PeerCapture {
public:
    // In the child, the errors file receives both stdout and stderr, then the child replaces
    // itself with the command. _exit(127) runs only if execvp returns.
    PeerCapture(std::vector<std::string> command, fs::path errors) : errors(std::move(errors))
    {
        pid = ::fork();
        if (pid == 0) {
            // dup2 gives the new descriptors no close-on-exec flag, so stdout and stderr stay open
            // across execvp while the original descriptor is closed.
            const int fd = ::open(this->errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, STDERR_FILENO);
            ::dup2(fd, STDOUT_FILENO);
            // argv points into the child's copy of command, which lives until execvp replaces the
            // process.
            std::vector<char*> argv;
            for (std::string& part : command)
                argv.push_back(part.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~PeerCapture() { Stop(); }
    PeerCapture(const PeerCapture&) = delete;
    PeerCapture& operator=(const PeerCapture&) = delete;

    // Ends it as Ctrl+C does, so that it writes out what it holds.
    void Stop()
    {
        // pid is not positive after a failed fork or once Stop has run, so a second call,
        // including the one in the destructor, does nothing.
        if (pid <= 0)
            return;
        ::kill(pid, SIGINT);
        // Waiting for the child to end means its file is fully written before it is read, and no
        // zombie is left.
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    fs::path errors;
    pid_t pid = -1;
};

void SendUdp(std::uint16_t port, const std::string& payload)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

void SendProbe()
{
    // The kernel builds the IP header for protocol 253, and the address needs no port.
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, kProbeProtocol);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, kProbe, sizeof kProbe - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

// A TCP connection on loopback: opened, a request and its answer, closed.
void TcpExchange()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding with port 0 lets the kernel pick a free port, which getsockname reads back into at
    // for the connect.
    socklen_t size = sizeof at;
    ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at);
    const int server = ::accept(listener, nullptr, nullptr);
    // 16 bytes hold each 7-byte message. Each recv waits for the other side's send, so the
    // segments go out in a fixed order.
    char buffer[16];
    ::send(client, "request", 7, 0);
    ::recv(server, buffer, sizeof buffer, 0);
    ::send(server, "answer!", 7, 0);
    ::recv(client, buffer, sizeof buffer, 0);
    ::close(client);
    ::recv(server, buffer, sizeof buffer, 0);  // the client's FIN
    ::close(server);
    ::close(listener);
}

using Rows = std::vector<QStringList>;

Rows ListRows(CViewPacket& packets)
{
    // The queued changes are run and the list flushed before every read, so the rows taken match
    // what the view would show.
    packets.RunQueuedChanges();
    packets.List()->Flush();
    Rows rows;
    for (int row = 0; row < packets.List()->GetItemCount(); ++row) {
        QStringList cells;
        // Eight columns are compared cell for cell; column 5 holds the port that the marker check
        // reads.
        for (int c = 0; c < 8; ++c)
            cells << packets.List()->GetItemText(row, c);
        rows.push_back(cells);
    }
    return rows;
}

// Rows become tab-separated lines, so a mismatch prints both whole tables in the failure message.
std::string Text(const Rows& rows)
{
    std::string text;
    for (const QStringList& row : rows)
        text += row.join(QLatin1Char('\t')).toStdString() + "\n";
    return text;
}

struct Window {
    // SetStartFile runs before the CMainFrame exists, so the frame is built with the start file
    // already set. packets is the top pane of the right splitter.
    explicit Window(CViewDoc::Seams seams, const std::string& startFile = {}) : document(std::move(seams))
    {
        document.SetStartFile(startFile);
        frame = std::make_unique<CMainFrame>(&context);
        packets = qobject_cast<CViewPacket*>(frame->rightTopSplitter->Pane(0));
    }

    // Waits for the reading to end and the list to have taken every row.
    Rows ReadRows(std::size_t expected)
    {
        // ReadingFile turning false is not enough on its own, since rows may still be queued, so
        // the test also waits for the row count.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !document.ReadingFile() && ListRows(*packets).size() >= expected; }, kWaitMs));
        return ListRows(*packets);
    }

    // The document is declared first, so it is built before the context that points at it and
    // destroyed after the frame.
    CViewDoc document;
    CCreateContext context{&document};
    std::unique_ptr<CMainFrame> frame;
    CViewPacket* packets = nullptr;
};

class OpenCaptureFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips, giving the reason, when no own network namespace could be set up, and also when
        // either peer tool is missing.
        if (!space.SkipReason().empty())
            GTEST_SKIP() << space.SkipReason();
        for (const char* tool : {"tcpdump", "dumpcap"}) {
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh test installs it)";
        }
        ASSERT_FALSE(dir.Path().empty());
    }

    CViewDoc::Seams Seams()
    {
        CViewDoc::Seams seams = test::ScriptedSeams();
        // Loopback as the local address and a LocalCaptureSource make the window capture live.
        // Message boxes are collected in boxes instead of shown, Save As writes own.pcapng in the
        // temp directory, and Open returns whatever chosen holds.
        seams.localAddresses = [] { return std::string("127.0.0.1 "); };
        seams.captureSource = [] { return std::make_shared<LocalCaptureSource>(); };
        seams.messageBox = [this](const std::string& text, const std::string& caption) {
            boxes.push_back(caption + ": " + text);
        };
        seams.saveFileName = [this](const std::string&) { return (dir.Path() / "own.pcapng").string(); };
        seams.openFileName = [this] { return chosen; };
        return seams;
    }

    // The exchange captured live by the window and both peers at once: the
    // live rows, and the peers' files written out.
    Rows CaptureLive(Window& window)
    {
        // -U writes each packet to the file as it arrives, so the probe and marker can be found in
        // tcpdump.pcap before tcpdump stops; -Z root keeps it running as root.
        PeerCapture tcpdump({"tcpdump", "-i", "lo", "-U", "-Z", "root", "-w", (dir.Path() / "tcpdump.pcap").string()},
                            dir.Path() / "tcpdump.err");
        PeerCapture dumpcap({"dumpcap", "-i", "lo", "-w", (dir.Path() / "dumpcap.pcapng").string()},
                            dir.Path() / "dumpcap.err");
        // Both peers capture once a probe has reached their files: a
        // protocol Trawlet does not list, so it leaves no row of its own.
        const auto bothHold = [&](const std::string& marker) {
            return Contents(dir.Path() / "tcpdump.pcap").find(marker) != std::string::npos &&
                   Contents(dir.Path() / "dumpcap.pcapng").find(marker) != std::string::npos;
        };
        // The probe is sent again on every poll until both files hold it, since a peer may not be
        // capturing yet when the first one goes out.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                SendProbe();
                return bothHold(kProbe);
            },
            kWaitMs));
        // A short datagram, a 1200-byte one and a TCP exchange are sent, then the marker last, so
        // seeing the marker is taken to mean everything before it has passed.
        SendUdp(40405, "datagram one");
        SendUdp(40406, std::string(1200, 'x'));
        TcpExchange();
        SendUdp(40499, kMarker);
        const auto markerListed = [&] {
            const Rows rows = ListRows(*window.packets);
            // The marker is listed once column 5 of the last row reads 40499.
            return !rows.empty() && rows.back()[5] == "40499";
        };
        EXPECT_TRUE(QTest::qWaitFor(markerListed, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bothHold(kMarker); }, kWaitMs));
        // The peers stop only after both files hold the marker, and the SIGINT from Stop lets them
        // write out what they hold.
        tcpdump.Stop();
        dumpcap.Stop();
        // On any failure so far, the peers' own messages are added to explain it.
        if (::testing::Test::HasFailure())
            ADD_FAILURE() << "tcpdump said: " << Contents(dir.Path() / "tcpdump.err")
                          << "dumpcap said: " << Contents(dir.Path() / "dumpcap.err");
        return ListRows(*window.packets);
    }

    OwnNetworkNamespace space;
    testing::TempDirectory dir{"trawlet-open"};
    std::vector<std::string> boxes;
    std::string chosen;
};

TEST_F(OpenCaptureFile, PeersFilesAndOwnSaveListAsLiveCaptureDid)
{
    Window window(Seams());
    // One listener means live capture runs from the start, and File > Close stays disabled while
    // no file is open.
    ASSERT_EQ(window.document.Listeners().size(), 1u);
    EXPECT_EQ(window.frame->windowTitle(), "Trawlet");
    EXPECT_FALSE(window.frame->CloseAction()->isEnabled());
    const Rows live = CaptureLive(window);
    // Two datagrams, at least the handshake, two segments and the closing
    // ones, the marker.
    ASSERT_GE(live.size(), 10u) << Text(live);
    // Save As writes own.pcapng through the saveFileName seam.
    window.document.SavePacketsAs();
    ASSERT_TRUE(fs::exists(dir.Path() / "own.pcapng"));

    for (const char* name : {"tcpdump.pcap", "dumpcap.pcapng", "own.pcapng"}) {
        SCOPED_TRACE(name);
        // Through File > Open, Pause List on: the file's rows show all the same.
        window.frame->PauseAction()->setChecked(true);
        chosen = (dir.Path() / name).string();
        window.frame->OpenAction()->trigger();
        EXPECT_TRUE(window.document.Listeners().empty()) << "live capture paused";
        EXPECT_FALSE(window.frame->PauseAction()->isChecked());
        EXPECT_EQ(window.frame->windowTitle(), QString::fromLatin1(name) + " - Trawlet");
        EXPECT_TRUE(window.frame->CloseAction()->isEnabled());
        // Each file must list the same rows as the live capture, cell for cell.
        EXPECT_EQ(Text(window.ReadRows(live.size())), Text(live));
    }
    // None of the three files raised a message box.
    EXPECT_EQ(boxes, std::vector<std::string>{});

    // A cancelled dialog changes nothing; File > Close goes back to live.
    chosen.clear();
    // With chosen empty, the openFileName seam returns an empty name, as a cancelled dialog would,
    // and the title still names the last file.
    window.frame->OpenAction()->trigger();
    EXPECT_EQ(window.frame->windowTitle(), "own.pcapng - Trawlet");
    window.frame->CloseAction()->trigger();
    EXPECT_EQ(window.frame->windowTitle(), "Trawlet");
    EXPECT_FALSE(window.frame->CloseAction()->isEnabled());
    // Close brings back the live listener and empties the list, so one new marker datagram yields
    // exactly one row.
    EXPECT_EQ(window.document.Listeners().size(), 1u);
    EXPECT_TRUE(ListRows(*window.packets).empty());
    SendUdp(40499, kMarker);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListRows(*window.packets).size() == 1; }, kWaitMs));
}

TEST_F(OpenCaptureFile, FromTheCommandLineWithoutStartingCapture)
{
    // The capturing window is destroyed at the end of its block before the second window reads
    // tcpdump's file as its start file, and that window is expected to start no capture.
    Rows live;
    {
        Window capturing(Seams());
        live = CaptureLive(capturing);
    }
    ASSERT_FALSE(live.empty());
    Window window(Seams(), (dir.Path() / "tcpdump.pcap").string());
    EXPECT_TRUE(window.document.Listeners().empty());
    EXPECT_EQ(window.frame->windowTitle(), "tcpdump.pcap - Trawlet");
    EXPECT_EQ(Text(window.ReadRows(live.size())), Text(live));
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(OpenCaptureFile, AFileCutShortListsWhatCameBeforeAndSaysWhere)
{
    {
        Window capturing(Seams());
        CaptureLive(capturing);
    }
    // Dropping the last 10 bytes cuts off the end of the file's last block.
    std::string bytes = Contents(dir.Path() / "dumpcap.pcapng");
    bytes.resize(bytes.size() - 10);
    const fs::path cut = dir.Path() / "cut.pcapng";
    std::ofstream(cut, std::ios::binary) << bytes;

    Window window(Seams());
    window.frame->OpenCaptureFile(cut.string());
    // The test waits for the box, which is expected to give the path and the byte at which reading
    // stopped, while the packets before the cut stay listed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, kWaitMs));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Open: Trawlet could not read all of " + cut.string() + ".\nAt byte ", 0), 0u) << boxes[0];
    EXPECT_FALSE(ListRows(*window.packets).empty()) << "the packets before the cut are listed";

    // A file that is not there: said, and live capture goes on.
    boxes.clear();
    // The file is closed first so the missing file is opened from live capture. The failure leaves
    // the live listener and the plain title in place.
    window.frame->CloseCaptureFile();
    window.frame->OpenCaptureFile((dir.Path() / "missing.pcap").string());
    // A missing file is reported with the text of strerror(ENOENT) appended.
    EXPECT_EQ(boxes, std::vector<std::string>{"Open: Trawlet could not open " + (dir.Path() / "missing.pcap").string() +
                                              ": " + std::strerror(ENOENT)});
    EXPECT_EQ(window.document.Listeners().size(), 1u);
    EXPECT_EQ(window.frame->windowTitle(), "Trawlet");
}

}  // namespace
}  // namespace trawlet
