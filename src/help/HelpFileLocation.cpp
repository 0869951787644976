/*
 * Builds the ordered list of places to look for the help file, picks the first one that the
 * injected `exists` accepts, and words the message listing them when none does.
 */
#include "help/HelpFileLocation.h"

#include <algorithm>
#include <filesystem>

namespace trawlet {

namespace {

constexpr const char* kHelpFileName = "Trawlet.chm";

std::string Join(const std::string& directory, const std::string& name)
{
    // An empty directory gives the bare name, which is not normalised.
    if (directory.empty())
        return name;
    // For example, "/usr/bin" with "../share/trawlet/Trawlet.chm" gives
    // "/usr/share/trawlet/Trawlet.chm".
    return std::filesystem::path(directory + "/" + name).lexically_normal().string();
}

}  // namespace

std::vector<std::string> HelpFileCandidates(const std::string& currentDirectory, const std::string& programDirectory)
{
    std::vector<std::string> candidates;
    if (!programDirectory.empty()) {
        candidates.push_back(Join(programDirectory, kHelpFileName));
        candidates.push_back(Join(programDirectory, std::string("../share/trawlet/") + kHelpFileName));
    }
    const std::string current = Join(currentDirectory, kHelpFileName);
    // Started in one of the program's own directories, it is looked at once.
    if (std::find(candidates.begin(), candidates.end(), current) == candidates.end())
        candidates.push_back(current);
    return candidates;
}

std::string FindHelpFile(const std::string& currentDirectory, const std::string& programDirectory,
                         const std::function<bool(const std::string&)>& exists)
{
    for (const std::string& candidate : HelpFileCandidates(currentDirectory, programDirectory))
        if (exists(candidate))
            return candidate;
    return {};
}

std::string HelpFileMissingText(const std::vector<std::string>& candidates)
{
    // The header ends in a newline and each path starts with one, which leaves a blank line before
    // the list.
    std::string text = std::string("The help file ") + kHelpFileName + " was not found. Trawlet looked for it here:\n";
    for (const std::string& candidate : candidates)
        text += "\n" + candidate;
    return text;
}

}  // namespace trawlet
