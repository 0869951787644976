#include "app/CViewDoc.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "capture/RawListener.h"
#include "ScriptedSeams.h"
#include "support/NetworkNamespace.h"
#include "support/WaitUntil.h"

namespace trawlet {
namespace {

using testing::OwnNetworkNamespace;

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

TEST(DocumentCapture, OneBoxForTheAddressThatCannotBeListenedOn)
{
    // Never the machine's own network: its loopback alone, in a namespace.
    const OwnNetworkNamespace space;
    if (!space.SkipReason().empty())
        GTEST_SKIP() << space.SkipReason();
    Boxes boxes;
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string("127.0.0.1 192.0.2.77 "); };
    seams.packetSockets = OpenCaptureSocket;  // this test process may open them itself
    seams.messageBox = [&boxes](const std::string& text, const std::string& caption) {
        boxes.emplace_back(text, caption);
    };
    CViewDoc document(seams);
    document.StartCapture();
    EXPECT_EQ(boxes, (Boxes{{"Failed to listen on: 192.0.2.77\nWSAEADDRNOTAVAIL\nCannot assign requested address",
                             "Error"}}));
    ASSERT_EQ(document.Listeners().size(), 1u);
    ASSERT_NE(document.packetStore, nullptr);

    // What the loopback listener hears goes through the intake into the store.
    SendUdpToLoopback(5);
    testing::WaitUntil([&] { return document.packetStore->Count() >= 5; });
    EXPECT_EQ(document.packetStore->Count(), 5);
    const CapturedPacket first = document.packetStore->GetAt(0);
    ASSERT_TRUE(first.udp);
    EXPECT_EQ(first.udp->destinationPort, 40405);
    EXPECT_EQ(first.payloadLength, 8);

    document.StopCapture();
    EXPECT_TRUE(document.Listeners().empty());
    EXPECT_EQ(document.packetStore, nullptr);
    document.StopCapture();  // a second time: nothing left to do
}

// Each failure box keeps its first line and adds the socket's reason; a
// missing privilege adds the fix. Packet sockets come from a seam that fails
// as the helper would, so no privilege is needed here.
struct FailureCase {
    const char* name;
    int helperError;
    const char* text;
};

class ListenFailureBox : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ListenFailureBox, GivesTheReasonAndForAMissingPrivilegeTheFix)
{
    Boxes boxes;
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string("127.0.0.1 "); };
    const int error = GetParam().helperError;
    seams.packetSockets = [error](int, int& reason) {
        reason = error;
        return -1;
    };
    seams.messageBox = [&boxes](const std::string& text, const std::string& caption) {
        boxes.emplace_back(text, caption);
    };
    CViewDoc document(seams);
    ::testing::internal::CaptureStderr();
    document.StartCapture();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes, (Boxes{{GetParam().text, "Error"}}));
    EXPECT_EQ(err, std::string("trawlet: ") + GetParam().text + "\n");
    EXPECT_TRUE(document.Listeners().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListenFailureBox,
    ::testing::Values(
        FailureCase{"HelperWithoutCapabilities", EPERM,
                    "Failed to listen on: 127.0.0.1\nWSAEACCES\nPermission Denied: Access in use\n"
                    "Fix: sudo adduser $USER trawlet, then log in again (from a source tree: make run)"},
        FailureCase{"HelperNotOurs", EACCES,
                    "Failed to listen on: 127.0.0.1\nWSAEACCES\nPermission Denied: Access in use\n"
                    "Fix: sudo adduser $USER trawlet, then log in again (from a source tree: make run)"},
        FailureCase{"HelperMissing", ENOENT, "Failed to listen on: 127.0.0.1\nWSASYSCALLFAILURE\nSystem call failure"},
        FailureCase{"TooManyFiles", EMFILE, "Failed to listen on: 127.0.0.1\nWSAEMFILE\nToo many open files"}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace trawlet
