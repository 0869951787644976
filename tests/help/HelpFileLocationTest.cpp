/*
 * Checks where the help file Trawlet.chm is looked for and what the user is told when it is
 * nowhere. FindHelpFile takes the current directory, the program's directory and an existence
 * test. The table fixes the order: beside the program, then share/trawlet under the program
 * directory's parent, then the current directory. HelpFileCandidates gives that list with dot
 * steps and trailing slashes resolved and repeats dropped, and HelpFileMissingText turns the list
 * into the message.
 */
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

TEST_P(HelpFileLocation, BesideTheProgramThenItsDataDirectoryThenTheCurrentDirectory)
{
    const Case& c = GetParam();
    // The first argument is the current directory and the second the program's directory. A path
    // exists only if its exact string is in the case's set.
    const std::string found =
        FindHelpFile("/home/u/run", "/usr/bin", [&c](const std::string& path) { return c.present.count(path) != 0; });
    EXPECT_EQ(found, c.found);
}

// The last case shows that names are compared as exact strings. A lowercase name, an unresolved ..
// path or a directory one level off is not found, and finding nothing gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpFileLocation,
    ::testing::Values(
        Case{"BesideTheProgramFirst",
             {"/home/u/run/Trawlet.chm", "/usr/bin/Trawlet.chm", "/usr/share/trawlet/Trawlet.chm"},
             "/usr/bin/Trawlet.chm"},
        // A Trawlet.chm in the directory the program was started in does not
        // stand in for the installed one.
        Case{"InstalledBeforeTheCurrentDirectory",
             {"/home/u/run/Trawlet.chm", "/usr/share/trawlet/Trawlet.chm"},
             "/usr/share/trawlet/Trawlet.chm"},
        Case{"CurrentDirectoryLast", {"/home/u/run/Trawlet.chm"}, "/home/u/run/Trawlet.chm"}, Case{"Nowhere", {}, ""},
        Case{"OtherNamesDoNotCount",
             {"/home/u/run/trawlet.chm", "/usr/bin/../share/trawlet/Trawlet.chm", "/usr/share/Trawlet.chm"},
             ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpFileLocation, EachPlaceOnceWithoutDotSteps)
{
    // An empty program directory adds no candidates of its own, and the trailing slash of /tmp/
    // does not double the separator.
    EXPECT_EQ(HelpFileCandidates("/tmp/", ""), std::vector<std::string>{"/tmp/Trawlet.chm"});
    EXPECT_EQ(HelpFileCandidates("/opt/t/bin", "/opt/t/bin/"),
              (std::vector<std::string>{"/opt/t/bin/Trawlet.chm", "/opt/t/share/trawlet/Trawlet.chm"}));
    // Once resolved, the current directory is the same as the data directory, so that place is
    // listed only once.
    EXPECT_EQ(HelpFileCandidates("/opt/t/bin/../share/trawlet", "/opt/t/./bin"),
              (std::vector<std::string>{"/opt/t/bin/Trawlet.chm", "/opt/t/share/trawlet/Trawlet.chm"}));
}

TEST(HelpFileLocation, TheMissingFileTextListsWhereItLookedInOrder)
{
    // The message is followed by a blank line and then one path per line, in the order they are
    // searched.
    EXPECT_EQ(HelpFileMissingText(HelpFileCandidates("/home/u", "/usr/bin")),
              "The help file Trawlet.chm was not found. Trawlet looked for it here:\n"
              "\n/usr/bin/Trawlet.chm\n/usr/share/trawlet/Trawlet.chm\n/home/u/Trawlet.chm");
}

}  // namespace
}  // namespace trawlet
