#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace trawlet {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool startWindow;
    int exitCode;
    const char* outStart;  // what standard output begins with
    const char* err;
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, AnswersAsGnuProgramsDo)
{
    const Case& c = GetParam();
    const CommandLineOutcome outcome = ReadCommandLine(c.arguments);
    EXPECT_EQ(outcome.startWindow, c.startWindow);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.out.rfind(c.outStart, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        Case{"None", {"trawlet"}, true, 0, "", ""},
        Case{"NoProgramName", {}, true, 0, "", ""},
        Case{"Help", {"trawlet", "--help"}, false, 0, "Usage: trawlet [OPTION]\n", ""},
        Case{"Version", {"trawlet", "--version"}, false, 0, "trawlet 2.", ""},
        // Qt's own options never reach Qt: each is refused like any other.
        Case{"QtStyle", {"trawlet", "-style", "x"}, false, 2, "",
             "trawlet: unrecognized option '-style'\nUsage: trawlet [--help | --version]\n"},
        Case{"QtPluginPath", {"trawlet", "-platformpluginpath", "/tmp"}, false, 2, "",
             "trawlet: unrecognized option '-platformpluginpath'\nUsage: trawlet [--help | --version]\n"},
        Case{"Reverse", {"trawlet", "-reverse"}, false, 2, "",
             "trawlet: unrecognized option '-reverse'\nUsage: trawlet [--help | --version]\n"},
        Case{"HelpWithMore", {"trawlet", "--help", "extra"}, false, 2, "",
             "trawlet: unexpected argument 'extra'\nUsage: trawlet [--help | --version]\n"},
        Case{"PlainWord", {"trawlet", "eth0"}, false, 2, "",
             "trawlet: unexpected argument 'eth0'\nUsage: trawlet [--help | --version]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trawlet
