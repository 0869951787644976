#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trawlet {

// Where Help looks for Trawlet.chm, in this order: the current directory
// (where `make run` puts it), beside the program (a build tree), and the
// installed data directory share/trawlet under the program's prefix.
std::vector<std::string> HelpFileCandidates(const std::string& currentDirectory, const std::string& programDirectory);

// The first candidate that `exists` accepts, or "" when none does.
std::string FindHelpFile(const std::string& currentDirectory, const std::string& programDirectory,
                         const std::function<bool(const std::string&)>& exists);

}  // namespace trawlet
