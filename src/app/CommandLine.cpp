/*
 * Turns the argument vector into a CommandLineOutcome. No arguments starts the window, and a lone
 * --help or --version fills out and exits with 0. One file name, or "--" and a name, starts the
 * window on that file; anything else gets exit code 2 and an error with a usage line.
 * MissingDisplayMessage separately judges from the environment whether Qt has a display to open.
 */
#include "app/CommandLine.h"

namespace trawlet {

const char* TrawletVersion()
{
    return TRAWLET_VERSION;
}

CommandLineOutcome ReadCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineOutcome outcome;
    // arguments[0] is the program's own name, so a size of 1 or 0 means no arguments were given.
    if (arguments.size() <= 1) {
        outcome.startWindow = true;
        return outcome;
    }
    const std::string& first = arguments[1];
    if (arguments.size() == 2 && first == "--help") {
        outcome.out =
            "Usage: trawlet [OPTION]\n"
            "  or:  trawlet [--] FILE\n"
            "Show the IPv4 TCP and UDP packets that pass this machine's addresses and\n"
            "the Wi-Fi networks its wireless adapter hears, in one window.\n"
            "With FILE, a pcap or pcapng capture file, show its packets instead of\n"
            "capturing; File > Close goes back to live capture.\n"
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
    // One file, named as it is or after "--" (for a name that starts with "-").
    const bool marked = arguments.size() == 3 && first == "--";
    // A lone "-" counts as a file name, since only a dash followed by more is an option; "-x"
    // falls through to the error below.
    if ((arguments.size() == 2 && (first.size() <= 1 || first[0] != '-')) || marked) {
        outcome.startWindow = true;
        outcome.openFile = marked ? arguments[2] : first;
        return outcome;
    }
    outcome.exitCode = 2;
    const bool known = first == "--help" || first == "--version";
    // With a known option first, the error can only be about what follows it: "--help foo" names
    // foo.
    const std::string& wrong = known ? arguments[2] : first;
    // "trawlet a b" reports unexpected argument 'a'; "trawlet -v" reports unrecognized option
    // '-v'.
    const bool option = !known && wrong.size() > 1 && wrong[0] == '-';
    outcome.err = std::string("trawlet: ") + (option ? "unrecognized option '" : "unexpected argument '") + wrong +
                  "'\nUsage: trawlet [--help | --version | FILE]\n";
    return outcome;
}

std::string MissingDisplayMessage(const std::function<const char*(const char*)>& env)
{
    const auto set = [&env](const char* name) {
        const char* value = env(name);
        // A variable set to an empty value counts as unset.
        return value != nullptr && *value != '\0';
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return {};
    // A platform other than the two desktop ones (offscreen, vnc, eglfs...)
    // needs neither variable.
    if (set("QT_QPA_PLATFORM")) {
        const std::string platform = env("QT_QPA_PLATFORM");
        // QT_QPA_PLATFORM may list fallbacks separated by ';', and only the first is checked; any
        // name starting with xcb or wayland, such as wayland-egl, still needs a display variable.
        const std::string first = platform.substr(0, platform.find(';'));
        if (first.rfind("xcb", 0) != 0 && first.rfind("wayland", 0) != 0)
            return {};
    }
    return "trawlet: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "start it from a desktop session, or in a virtual screen with xvfb-run -a trawlet\n";
}

}  // namespace trawlet
