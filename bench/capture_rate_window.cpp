// capture_rate_window: capture_rate with the real packet list on screen. The
// same bounded loopback flood, received by the document's listener, stored,
// and listed by CViewPacket on the offscreen platform, while a 1 ms timer
// measures how long the event loop is kept from its own work.
//
//   capture_rate_window [count] [payload bytes] [datagrams per second] [127.x.y.z]
//
// Root only (a network namespace of its own); destinations 127.0.0.0/8 only.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "LoopbackFlood.h"
#include "app/CViewDoc.h"
#include "capture/RawListener.h"
#include "packets/CViewPacket.h"
#include "ui/WindowRequestPump.h"

using namespace trawlet;
using namespace trawlet::bench;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    FloodOptions options;
    if (!ParseFloodOptions(argc, argv, 1, options))
        return 2;
    if (!EnterOwnNamespace()) {
        std::fprintf(stderr, "capture_rate_window: needs a network namespace of its own (run as root)\n");
        return 1;
    }
    const int sink = BindFloodSink(options);
    if (sink < 0)
        return 1;
    Tcpdump tcpdump;
    tcpdump.StartIfInstalled();

    int qtArgc = 3;
    char arg0[] = "capture_rate_window", arg1[] = "-platform", arg2[] = "offscreen";
    char* qtArgv[] = {arg0, arg1, arg2, nullptr};
    QApplication app(qtArgc, qtArgv);
    WindowRequestPump pump;

    CViewDoc::Seams seams;
    seams.localAddresses = [] { return std::string("127.0.0.1 "); };
    seams.messageBox = [](const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); };
    CViewDoc document(seams);
    CCreateContext context{&document};

    // The window and receive threads go where the kernel puts them, as in
    // the real program; only the flood's sender is held to one core.
    auto* view = new CViewPacket(nullptr, &context);
    view->resize(800, 400);
    view->show();
    if (document.Listeners().empty())
        return 1;

    // The event loop's worst delay: how late a 1 ms timer fires, at most.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worstGap = 0;
    std::atomic<bool> flooding{false};
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (flooding.load())
            worstGap = std::max(worstGap, now - last);
        last = now;
    });
    tick.start(1);

    FloodResult flood;
    std::thread sender([&] {
        std::this_thread::sleep_for(300ms);
        PinToCpu(1);
        flooding = true;
        flood = SendFlood(options);
        std::this_thread::sleep_for(300ms);  // the tail of the flood still arriving
        flooding = false;
    });
    std::uint32_t lastRows = 0;
    auto quietSince = std::chrono::steady_clock::now();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::uint32_t rows = view->RowCounter();
        if (rows != lastRows) {
            lastRows = rows;
            quietSince = std::chrono::steady_clock::now();
        } else if (!flooding.load() && flood.sent > 0 && std::chrono::steady_clock::now() - quietSince > 500ms) {
            app.quit();
        }
    });
    watch.start(50);
    app.exec();
    sender.join();

    std::uint32_t kernelPackets = 0, kernelDrops = 0;
    document.Listeners().front()->ReadStatistics(kernelPackets, kernelDrops);
    const long listed = static_cast<long>(view->RowCounter()) - 1;
    const int rowsNow = document.packetStore->Count();
    QElapsedTimer closing;
    closing.start();
    delete view;  // stops capture
    const qint64 closeMs = closing.elapsed();
    tcpdump.StopAfterLastBlock();

    PrintOffered(options, flood);
    std::printf("trawlet:   listed %ld (%.3f %%), %d rows kept, kernel saw %u, kernel dropped %u\n", listed,
                Percent(static_cast<double>(listed), static_cast<double>(flood.sent)), rowsNow, kernelPackets,
                kernelDrops);
    std::printf("window:    worst event-loop delay %.1f ms during the flood; closing the list took %lld ms\n",
                static_cast<double>(worstGap) / 1e6, static_cast<long long>(closeMs));
    tcpdump.PrintComparison(flood.sent);
    return 0;
}
