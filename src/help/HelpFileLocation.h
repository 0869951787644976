#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trawlet {

// Where Help looks for Trawlet.chm, in this order: beside the program (a
// build tree), the installed data directory share/trawlet under the
// program's prefix, then the current directory (where `make run` puts it).
// The installed help comes first so that a Trawlet.chm lying in whatever
// directory the program is started in never stands in for it. Each path is
// written without "." and ".." steps.
std::vector<std::string> HelpFileCandidates(const std::string& currentDirectory, const std::string& programDirectory);

// The first candidate that `exists` accepts, or "" when none does.
std::string FindHelpFile(const std::string& currentDirectory, const std::string& programDirectory,
                         const std::function<bool(const std::string&)>& exists);

// What Help says when no candidate holds the file: each place it looked,
// one a line, in the order it looked.
std::string HelpFileMissingText(const std::vector<std::string>& candidates);

}  // namespace trawlet
