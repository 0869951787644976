#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/TextFile.h"

namespace trawlet {

// Tells the user, on stderr and to whoever shows it in the window, when a log
// file stops taking entries and when it takes them again: one line each way,
// never one per lost entry. Without these lines a full disk or a planted link
// would lose the log silently. Safe to call from any thread.
class LogNotices final {
public:
    // Called with each line (without the program's name), on the thread
    // that reports; it must not wait for the window.
    using Tell = std::function<void(const std::string& line)>;

    explicit LogNotices(std::string fileName) : fileName(std::move(fileName)) {}

    // Besides stderr. The lines about entries given up at the end are not
    // passed on: by then there is no window to show them.
    void SetTell(Tell tell);

    // After every append.
    void Report(const AppendOutcome& outcome);
    // Entries lost for a reason of our own rather than an errno.
    void Lost(std::size_t entries, std::string_view reason);

    // Entries given up at the end of the run because the file system no
    // longer answers: said in a line of its own, whatever came before, and
    // the last word: a call that returns after it is not reported.
    void GivenUp(std::size_t entries);

    std::uint64_t LostInTotal() const;

private:
    void Recovered();                                            // under lock
    void Failing(std::string_view reason, std::size_t entries);  // under lock
    void Say(const std::string& line);                           // under lock

    const std::string fileName;
    mutable std::mutex lock;
    bool failing = false;
    Tell tell;
    bool givenUp = false;
    std::uint64_t lostSinceFailing = 0;
    std::uint64_t lostInTotal = 0;
};

}  // namespace trawlet
