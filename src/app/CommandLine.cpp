#include "app/CommandLine.h"

namespace trawlet {

const char* TrawletVersion() { return TRAWLET_VERSION; }

CommandLineOutcome ReadCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineOutcome outcome;
    if (arguments.size() <= 1) {
        outcome.startWindow = true;
        return outcome;
    }
    const std::string& first = arguments[1];
    if (arguments.size() == 2 && first == "--help") {
        outcome.out =
            "Usage: trawlet [OPTION]\n"
            "Show the IPv4 TCP and UDP packets that pass this machine's addresses and\n"
            "the Wi-Fi networks its wireless adapter hears, in one window.\n"
            "\n"
            "      --help     display this help and exit\n"
            "      --version  output version information and exit\n"
            "\n"
            "Capture runs through the helper program trawlet-capture, which alone\n"
            "holds the capabilities it needs; the window holds none.\n";
        return outcome;
    }
    if (arguments.size() == 2 && first == "--version") {
        outcome.out = std::string("trawlet ") + TrawletVersion() + "\n";
        return outcome;
    }
    outcome.exitCode = 2;
    const bool known = first == "--help" || first == "--version";
    const std::string& wrong = known ? arguments[2] : first;
    const bool option = !known && wrong.size() > 1 && wrong[0] == '-';
    outcome.err = std::string("trawlet: ") + (option ? "unrecognized option '" : "unexpected argument '") + wrong +
                  "'\nUsage: trawlet [--help | --version]\n";
    return outcome;
}

}  // namespace trawlet
