#include "help/HelpFileLocation.h"

#include <gtest/gtest.h>

#include <set>

namespace trawlet {
namespace {

struct Case {
    const char* name;
    std::set<std::string> present;
    const char* found;
};

class HelpFileLocation : public ::testing::TestWithParam<Case> {};

TEST_P(HelpFileLocation, TheCurrentDirectoryThenBesideTheProgramThenItsDataDirectory)
{
    const Case& c = GetParam();
    const std::string found =
        FindHelpFile("/home/u/run", "/usr/bin", [&c](const std::string& path) { return c.present.count(path) != 0; });
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelpFileLocation,
    ::testing::Values(
        Case{"CurrentFirst",
             {"/home/u/run/Trawlet.chm", "/usr/bin/Trawlet.chm", "/usr/bin/../share/trawlet/Trawlet.chm"},
             "/home/u/run/Trawlet.chm"},
        Case{"BesideTheProgram",
             {"/usr/bin/Trawlet.chm", "/usr/bin/../share/trawlet/Trawlet.chm"},
             "/usr/bin/Trawlet.chm"},
        Case{"Installed", {"/usr/bin/../share/trawlet/Trawlet.chm"}, "/usr/bin/../share/trawlet/Trawlet.chm"},
        Case{"Nowhere", {}, ""},
        Case{"OtherNamesDoNotCount", {"/home/u/run/trawlet.chm", "/usr/share/trawlet/Trawlet.chm"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpFileLocation, WithoutTheProgramsFolderOnlyTheCurrentDirectory)
{
    EXPECT_EQ(HelpFileCandidates("/tmp/", ""), std::vector<std::string>{"/tmp/Trawlet.chm"});
}

}  // namespace
}  // namespace trawlet
