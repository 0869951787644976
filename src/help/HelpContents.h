#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trawlet {

// One topic of a help file's table of contents (the .hhc sitemap).
struct HelpTopic {
    std::string name;
    std::string local;  // the page, relative to the archive's root; empty for a heading
    int depth = 0;      // 0 for the outermost list
    bool operator==(const HelpTopic&) const = default;
};

// The topics of a sitemap, in order. Tolerant as help viewers are: tags and
// attribute names in any case, quoted or bare values, unclosed <LI>.
std::vector<HelpTopic> ParseHelpContents(std::string_view sitemap);

}  // namespace trawlet
