#include "help/HelpFileLocation.h"

namespace trawlet {

namespace {

constexpr const char* kHelpFileName = "Trawlet.chm";

std::string Join(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

std::vector<std::string> HelpFileCandidates(const std::string& currentDirectory, const std::string& programDirectory)
{
    std::vector<std::string> candidates{Join(currentDirectory, kHelpFileName)};
    if (!programDirectory.empty()) {
        candidates.push_back(Join(programDirectory, kHelpFileName));
        candidates.push_back(Join(programDirectory, std::string("../share/trawlet/") + kHelpFileName));
    }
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

}  // namespace trawlet
