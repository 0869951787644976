#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trawlet {

// What the program's arguments ask for. Qt is never given them: its own
// options (-style, -platformpluginpath, ...) would let whoever starts the
// program load code of their choosing into it.
struct CommandLineOutcome {
    bool startWindow = false;
    std::string openFile;  // a capture file to show in place of live capture
    int exitCode = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

CommandLineOutcome ReadCommandLine(const std::vector<std::string>& arguments);

// Without a display Qt would abort with advice about reinstalling: one line
// saying what is missing instead, or "" when Qt has a platform to use. `env`
// reads an environment variable (nullptr when unset).
std::string MissingDisplayMessage(const std::function<const char*(const char*)>& env);

// The program's version, as --version and the About box give it.
const char* TrawletVersion();

}  // namespace trawlet
