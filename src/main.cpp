#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/CTrawletApp.h"
#include "app/CommandLine.h"
#include "capture/ProcessCapabilities.h"

int main(int argc, char** argv)
{
    // The window holds no capability, whatever the program file was given:
    // Qt and GTK load plugins that the user's environment names. Capture
    // goes through trawlet-capture instead.
    if (const int error = trawlet::KeepOnlyCapabilities(0); error != 0) {
        std::fprintf(stderr, "trawlet: cannot give up capabilities: %s\n", std::strerror(error));
        return 1;
    }

    const trawlet::CommandLineOutcome command = trawlet::ReadCommandLine(std::vector<std::string>(argv, argv + argc));
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    if (!command.startWindow)
        return command.exitCode;
    if (const std::string missing = trawlet::MissingDisplayMessage(std::getenv); !missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 1;
    }

    int qtArgc = 1;
    char name[] = "trawlet";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : name, nullptr};
    trawlet::CTrawletApp app(qtArgc, qtArgv);
    app.InitInstance(command.openFile);
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
