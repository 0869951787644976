// The Trawlet window over a Wi-Fi driver that answers every scan with the
// recorded scan results (the shared test data's recorded/ set, one network
// each), for the end-to-end scenarios that look at Wi-Fi: the real frame,
// document and views, only the document's Wi-Fi channel scripted. One stated
// change: pyroute2-1's network is marked as the one we are associated with
// (NL80211_BSS_STATUS), as no recording was made while associated.

#include <QApplication>

#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "RecordedKernel.h"
#include "ScanRecordings.h"
#include "app/CMainFrame.h"
#include "app/CViewDoc.h"
#include "platform/NdisuioEmulation.h"
#include "wifi/NdisuioDevice.h"

namespace {

using trawlet::test::RecordedKernel;

constexpr std::size_t kGenlHeader = 4;

std::size_t Aligned(std::size_t size)
{
    return (size + 3) & ~std::size_t(3);
}

// The message with NL80211_BSS_STATUS "associated" added to its BSS.
std::vector<std::uint8_t> Associated(std::vector<std::uint8_t> payload)
{
    std::size_t at = kGenlHeader;
    while (at + 4 <= payload.size()) {
        std::uint16_t length = 0;
        std::uint16_t type = 0;
        std::memcpy(&length, payload.data() + at, 2);
        std::memcpy(&type, payload.data() + at + 2, 2);
        if (length < 4)
            break;
        if ((type & NLA_TYPE_MASK) == NL80211_ATTR_BSS) {
            const std::size_t end = at + Aligned(length);
            const std::uint16_t statusLength = 8;
            const std::uint16_t statusType = NL80211_BSS_STATUS;
            const std::uint32_t status = NL80211_BSS_STATUS_ASSOCIATED;
            std::vector<std::uint8_t> attribute(8);
            std::memcpy(attribute.data(), &statusLength, 2);
            std::memcpy(attribute.data() + 2, &statusType, 2);
            std::memcpy(attribute.data() + 4, &status, 4);
            payload.resize(std::max(payload.size(), end));
            payload.insert(payload.begin() + static_cast<std::ptrdiff_t>(end), attribute.begin(), attribute.end());
            const auto grown = static_cast<std::uint16_t>(Aligned(length) + attribute.size());
            std::memcpy(payload.data() + at, &grown, 2);
            break;
        }
        at += Aligned(length);
    }
    return payload;
}

}  // namespace

int main(int argc, char** argv)
{
    RecordedKernel kernel;
    kernel.AddInterface(3, "wlan0");
    RecordedKernel::ScanDump dump;
    for (const trawlet::test::ScanRecording& recording : trawlet::test::LoadScanRecordings()) {
        if (recording.id.rfind("derived-", 0) == 0)
            continue;  // each shares its network with a recording
        dump.results.push_back(recording.id == "pyroute2-1" ? Associated(recording.payload) : recording.payload);
    }
    if (dump.results.empty()) {
        std::fprintf(stderr, "trawlet-scan-replay: no recorded scans in %s\n",
                     trawlet::test::ScanRecordingsDirectory().c_str());
        return 77;
    }
    kernel.QueueDump(dump);

    QApplication app(argc, argv);
    trawlet::CViewDoc::Seams seams;
    seams.wifiDevice = [&kernel] {
        return std::make_unique<trawlet::NdisuioDevice>(
            std::make_unique<trawlet::NdisuioEmulation>(trawlet::NdisuioEmulation::ScanTrigger{}, kernel.Peer()));
    };
    auto document = std::make_unique<trawlet::CViewDoc>(seams);
    trawlet::CCreateContext context{document.get()};
    auto frame = std::make_unique<trawlet::CMainFrame>(&context);
    frame->setWindowTitle(QStringLiteral("Trawlet"));
    frame->show();
    const int code = QApplication::exec();
    frame.reset();
    document.reset();
    return code;
}
