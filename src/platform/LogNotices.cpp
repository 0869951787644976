/*
 * Reports on standard error, and through an optional callback, when a log file stops being written
 * and when it is written again. It keeps counts of the entries lost since the failure began and in
 * total. The failing flag makes each stretch of failure announce itself once when it starts and
 * once when it ends. After GivenUp, later reports and losses are ignored. Recovered and Failing
 * take no lock and are only called with the lock held.
 */
#include "platform/LogNotices.h"

#include "platform/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace trawlet {
namespace {

// One write, so that a line never mixes with another thread's output.
void WriteLine(const std::string& line)
{
    // Nowhere to tell of a failure to write to standard error.
    WriteAll(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

}  // namespace

void LogNotices::SetTell(Tell given)
{
    std::lock_guard guard(lock);
    tell = std::move(given);
}

void LogNotices::Say(const std::string& line)
{
    WriteLine("trawlet: " + line + "\n");
    // Reached only from Recovered and Failing, so tell runs with the lock held and SetTell waits
    // for it.
    if (tell)
        tell(line);
}

void LogNotices::Report(const AppendOutcome& outcome)
{
    std::lock_guard guard(lock);
    if (givenUp)
        return;
    // An append writes its entries before it loses any.
    if (outcome.written > 0)
        Recovered();
    if (outcome.lost > 0)
        Failing(AppendErrorText(outcome.error), outcome.lost);
}

void LogNotices::Lost(std::size_t entries, std::string_view reason)
{
    std::lock_guard guard(lock);
    if (entries == 0 || givenUp)
        return;
    Failing(reason, entries);
}

void LogNotices::GivenUp(std::size_t entries)
{
    std::lock_guard guard(lock);
    WriteLine("trawlet: " + fileName + ": " + std::to_string(entries) +
              (entries == 1 ? " entry was" : " entries were") +
              " not written before the end: the file system does not answer\n");
    // Written directly rather than through Say, so the callback is not told.
    givenUp = true;
    failing = true;
    lostSinceFailing += entries;
    lostInTotal += entries;
}

std::uint64_t LogNotices::LostInTotal() const
{
    std::lock_guard guard(lock);
    return lostInTotal;
}

void LogNotices::Recovered()
{
    if (!failing)
        return;
    // After three lost entries, this reads "… is written again; 3 entries were lost meanwhile".
    Say(fileName + " is written again; " + std::to_string(lostSinceFailing) +
        (lostSinceFailing == 1 ? " entry was" : " entries were") + " lost meanwhile");
    failing = false;
    lostSinceFailing = 0;
}

void LogNotices::Failing(std::string_view reason, std::size_t entries)
{
    // Only the first failure of a stretch is announced; later ones only add to the counts.
    if (!failing)
        Say("cannot write " + fileName + ": " + std::string(reason) +
            "; its entries are lost until it can be written again");
    failing = true;
    lostSinceFailing += entries;
    lostInTotal += entries;
}

}  // namespace trawlet
