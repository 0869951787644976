/*
 * Tests two functions that take their inputs as arguments. ReadCommandLine takes the argument
 * vector, program name first, and returns whether to start the window, an exit code, standard
 * output and error text, and a file to open. MissingDisplayMessage takes an environment lookup and
 * returns either nothing or a one-line refusal. One table covers help, version, refused options
 * and extra arguments, a loop covers file names, and a second table covers combinations of display
 * variables. Each refusal exits with 2, and its error text ends with the short usage line.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <map>

namespace trawlet {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool startWindow;
    int exitCode;
    const char* outStart;  // what standard output begins with
    // Unlike outStart, this text must match whole.
    const char* err;
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, AnswersAsGnuProgramsDo)
{
    const Case& c = GetParam();
    const CommandLineOutcome outcome = ReadCommandLine(c.arguments);
    EXPECT_EQ(outcome.startWindow, c.startWindow);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    // rfind from position 0 can only match at the start, so this checks a prefix; the version is
    // checked only as far as the text "trawlet 2.".
    EXPECT_EQ(outcome.out.rfind(c.outStart, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, c.err);
    // None of the table's cases names a file, so none leaves one to open.
    EXPECT_EQ(outcome.openFile, "");
}

// A file, named as it is or after "--", opens in the window.
TEST(CommandLineFile, OpensInTheWindow)
{
    // A lone "-" counts as a file name, and after "--" a name beginning with a dash is taken as a
    // file, not an option.
    for (const auto& [arguments, file] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"trawlet", "capture.pcapng"}, "capture.pcapng"},
             {{"trawlet", "/tmp/x y.pcap"}, "/tmp/x y.pcap"},
             {{"trawlet", "-"}, "-"},
             {{"trawlet", "--", "-odd.pcap"}, "-odd.pcap"}}) {
        const CommandLineOutcome outcome = ReadCommandLine(arguments);
        EXPECT_TRUE(outcome.startWindow) << file;
        EXPECT_EQ(outcome.openFile, file);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.err, "");
    }
}

// Even with no arguments at all, not even the program name, the window starts with exit code 0.
// --help followed by anything is refused, and with two files the error names the first, a.pcap, as
// the unexpected argument.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        Case{"None", {"trawlet"}, true, 0, "", ""}, Case{"NoProgramName", {}, true, 0, "", ""},
        Case{"Help", {"trawlet", "--help"}, false, 0, "Usage: trawlet [OPTION]\n", ""},
        Case{"Version", {"trawlet", "--version"}, false, 0, "trawlet 2.", ""},
        // Qt's own options never reach Qt: each is refused like any other.
        Case{"QtStyle",
             {"trawlet", "-style", "x"},
             false,
             2,
             "",
             "trawlet: unrecognized option '-style'\nUsage: trawlet [--help | --version | FILE]\n"},
        Case{"QtPluginPath",
             {"trawlet", "-platformpluginpath", "/tmp"},
             false,
             2,
             "",
             "trawlet: unrecognized option '-platformpluginpath'\nUsage: trawlet [--help | --version | FILE]\n"},
        Case{"Reverse",
             {"trawlet", "-reverse"},
             false,
             2,
             "",
             "trawlet: unrecognized option '-reverse'\nUsage: trawlet [--help | --version | FILE]\n"},
        Case{"HelpWithMore",
             {"trawlet", "--help", "extra"},
             false,
             2,
             "",
             "trawlet: unexpected argument 'extra'\nUsage: trawlet [--help | --version | FILE]\n"},
        Case{"TwoFiles",
             {"trawlet", "a.pcap", "b.pcap"},
             false,
             2,
             "",
             "trawlet: unexpected argument 'a.pcap'\nUsage: trawlet [--help | --version | FILE]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The environment as name-to-value pairs, and whether a refusal is expected.
struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    bool refused;
};

class DisplayCheck : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheck, OneLineWhenThereIsNoDisplayToOpenAWindowOn)
{
    const DisplayCase& c = GetParam();
    // The lambda stands in for getenv. It returns nullptr for a name that is not set and the
    // stored text otherwise, so the check never reads the real process environment.
    const std::string message = MissingDisplayMessage([&c](const char* name) -> const char* {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    if (!c.refused) {
        EXPECT_EQ(message, "");
        return;
    }
    EXPECT_EQ(message.rfind("trawlet: no display to open a window on", 0), 0u) << message;
    // The only newline must be the last character, so the message is exactly one line that ends in
    // a newline.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line";
}

// An empty DISPLAY counts as none. With no display variable set, a platform list naming xcb is
// refused, even after wayland. offscreen and vnc, with or without options, need no display and
// pass.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayCheck,
    ::testing::Values(DisplayCase{"Nothing", {}, true}, DisplayCase{"EmptyDisplay", {{"DISPLAY", ""}}, true},
                      DisplayCase{"X11", {{"DISPLAY", ":0"}}, false},
                      DisplayCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
                      DisplayCase{"XcbAsked", {{"QT_QPA_PLATFORM", "xcb"}}, true},
                      DisplayCase{"WaylandThenXcbAsked", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, true},
                      DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, false},
                      DisplayCase{"Vnc", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trawlet
