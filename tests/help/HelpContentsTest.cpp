/*
 * Runs ParseHelpContents over a table of sitemap texts. Each Case gives the test's name suffix,
 * the input, and the expected topics as name, Local path and nesting depth, in document order.
 */
#include "help/HelpContents.h"

#include <gtest/gtest.h>

namespace trawlet {
namespace {

struct Case {
    const char* name;
    const char* sitemap;
    std::vector<HelpTopic> topics;
};

class HelpContents : public ::testing::TestWithParam<Case> {};

TEST_P(HelpContents, ListsTheTopicsInOrderWithTheirDepth)
{
    EXPECT_EQ(ParseHelpContents(GetParam().sitemap), GetParam().topics);
}

// Depth counts list levels below the first, so Packets inside a nested list has depth 1, and a
// topic with no Local param gets an empty path. Tag and attribute names match regardless of case,
// values may be unquoted, and entities are decoded, &#8211; into its UTF-8 bytes. Commented-out
// text and objects of other types give nothing, an object cut short gives no topic, and closing
// tags with no open list leave depth at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpContents,
    ::testing::Values(
        Case{"Flat",
             "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Trawlet\">"
             "<param name=\"Local\" value=\"index.html\"></OBJECT>\n"
             "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"WiFi\">"
             "<param name=\"Local\" value=\"wifi.html\"></OBJECT></UL>",
             {{"Trawlet", "index.html", 0}, {"WiFi", "wifi.html", 0}}},
        Case{"NestedWithAHeading",
             "<ul><li><object type='text/sitemap'><param name='Name' value='Panes'></object>"
             "<ul><li><object type='text/sitemap'><param name='Name' value='Packets'>"
             "<param name='Local' value='packets.html'></object></ul>"
             "<li><object type='text/sitemap'><param name='Name' value='Logs'>"
             "<param name='Local' value='logs.html'></object></ul>",
             {{"Panes", "", 0}, {"Packets", "packets.html", 1}, {"Logs", "logs.html", 0}}},
        Case{"CaseBareValuesAndEntities",
             "<Ul><Li><Object TYPE=\"Text/Sitemap\"><PARAM NAME=Local VALUE=a.html>"
             "<PARAM NAME=\"Name\" VALUE=\"IP &amp; ports &#8211; &lt;rules&gt;\"></Object></Ul>",
             {{"IP & ports \xE2\x80\x93 <rules>", "a.html", 0}}},
        Case{"OtherObjectsAndCommentsIgnored",
             "<!-- <UL><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Hidden\"></OBJECT> -->"
             "<OBJECT type=\"text/site properties\"><param name=\"Window Styles\" value=\"0x800025\"></OBJECT>"
             "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Shown\"></OBJECT></UL>",
             {{"Shown", "", 0}}},
        Case{"CutShortOrEmpty", "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Cut", {}},
        Case{"StrayClosingLists",
             "</UL></UL><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\"></OBJECT>",
             {{"A", "", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trawlet
