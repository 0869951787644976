#pragma once

#include <string>

namespace trawlet {

// How this copy of Trawlet came onto the machine, which decides how its user
// gets capture: a package gives it through the trawlet group, a source tree
// through `make run`.
enum class Installation { Package, SourceTree };

struct CaptureAccess {
    std::string userName;  // the login name, as `adduser` wants it
    Installation installation = Installation::SourceTree;
};

// The user running us and where the capture helper was found.
CaptureAccess ThisCaptureAccess();

// The box shown when capture cannot start: the addresses it would have
// covered, the reason in the system's words and, when permission was
// refused, the one fix that applies here.
std::string ListenFailureText(const std::string& addresses, int error, const CaptureAccess& access);

// The same in one line, for the empty packet list.
std::string ListenFailureLine(int error, const CaptureAccess& access);

}  // namespace trawlet
