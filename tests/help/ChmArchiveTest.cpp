/*
 * Tests ChmArchive on the help file the build compiles, skipping when it is absent. It then tries
 * a plain HTML file, an empty file and a missing path, all of which Open must refuse while the
 * archive stays empty.
 */
#include "help/ChmArchive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace trawlet {
namespace {

bool BuiltHelpFileExists()
{
    // R_OK: the file must be readable, not only present, before the test opens it.
    return ::access(TRAWLET_BUILT_HELP_FILE, R_OK) == 0;
}

TEST(ChmArchive, ReadsTheBuiltHelpFile)
{
    if (!BuiltHelpFileExists())
        GTEST_SKIP() << "no Trawlet.chm in the build (chmcmd from fp-utils compiles it)";
    ChmArchive archive;
    ASSERT_TRUE(archive.Open(TRAWLET_BUILT_HELP_FILE));
    EXPECT_EQ(archive.DefaultPage(), "/index.html");
    EXPECT_EQ(archive.ContentsPath(), "/Contents.hhc");
    EXPECT_EQ(archive.Title(), "Trawlet Help");

    const std::vector<std::string> files = archive.Files();
    for (const char* page : {"/index.html", "/packets.html", "/privileges.html", "/Contents.hhc"})
        EXPECT_NE(std::find(files.begin(), files.end(), page), files.end()) << page;

    const std::optional<std::string> index = archive.Read("/index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("<h1>Trawlet</h1>"), std::string::npos);
    // A path without its leading slash is read from the root all the same.
    EXPECT_EQ(archive.Read("index.html"), index);
    EXPECT_FALSE(archive.Read("/no-such-page.html"));
    EXPECT_FALSE(archive.Read(""));
}

TEST(ChmArchive, RefusesWhatIsNoHelpFile)
{
    const std::string notHelp = ::testing::TempDir() + "not-help.chm";
    // Each stream is a temporary closed at the end of its statement, so the text is flushed and
    // the empty file exists before Open reads them.
    std::ofstream(notHelp) << "<html>just a page</html>";
    const std::string empty = ::testing::TempDir() + "empty.chm";
    std::ofstream{empty};

    // A fresh archive for each path; after a refused Open every accessor answers empty.
    for (const std::string& path : {notHelp, empty, ::testing::TempDir() + "missing.chm"}) {
        ChmArchive archive;
        EXPECT_FALSE(archive.Open(path)) << path;
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_FALSE(archive.Read("/index.html"));
        EXPECT_TRUE(archive.Files().empty());
        EXPECT_EQ(archive.ContentsPath(), "");
    }
    std::remove(notHelp.c_str());
    std::remove(empty.c_str());
}

}  // namespace
}  // namespace trawlet
