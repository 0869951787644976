#pragma once

#include <string>
#include <vector>

namespace trawlet {

// What the program's arguments ask for. Qt is never given them: its own
// options (-style, -platformpluginpath, ...) would let whoever starts the
// program load code of their choosing into it.
struct CommandLineOutcome {
    bool startWindow = false;
    int exitCode = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

CommandLineOutcome ReadCommandLine(const std::vector<std::string>& arguments);

// The program's version, as --version and the About box give it.
const char* TrawletVersion();

}  // namespace trawlet
