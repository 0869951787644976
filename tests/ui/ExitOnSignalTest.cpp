#include "app/ExitOnSignal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace trawlet {
namespace {

// Turns of the event loop for `ms` milliseconds, or until `until` holds.
template <typename Condition>
void RunEventsFor(int ms, Condition until)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !until())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void RestoreDefaults()
{
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
}

// Whichever signal comes first, the exit runs once for the whole burst,
// on the event loop, and the burst does not end the process.
TEST(ExitOnSignal, EachSignalExitsOnceHoweverManyArrive)
{
    for (const int first : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(first));
        int exits = 0;
        {
            ExitOnSignal exitOnSignal(nullptr, [&exits] { ++exits; });
            std::raise(first);
            EXPECT_EQ(exits, 0) << "not from inside the handler";
            for (const int more : {SIGINT, SIGTERM, SIGHUP, SIGTERM})
                std::raise(more);
            RunEventsFor(5000, [&exits] { return exits > 0; });
            std::raise(SIGINT);
            RunEventsFor(200, [] { return false; });
        }
        EXPECT_EQ(exits, 1);
        RestoreDefaults();
    }
}

// nohup's SIGHUP, or the Ctrl+C of a job started in the background.
TEST(ExitOnSignal, ASignalIgnoredAtStartStaysIgnored)
{
    std::signal(SIGHUP, SIG_IGN);
    int exits = 0;
    {
        ExitOnSignal exitOnSignal(nullptr, [&exits] { ++exits; });
        std::raise(SIGHUP);
        RunEventsFor(200, [] { return false; });
        EXPECT_EQ(exits, 0);
        std::raise(SIGTERM);
        RunEventsFor(5000, [&exits] { return exits > 0; });
        EXPECT_EQ(exits, 1);
    }
    RestoreDefaults();
}

}  // namespace
}  // namespace trawlet
