/*
 * Words the message shown when capture cannot start, from the errno that stopped it and the user's
 * CaptureAccess. Only a permission error (EACCES or EPERM) adds a fix, and which fix depends on
 * whether the helper was found at the packaged path.
 */
#include "app/ListenFailure.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "capture/CaptureHelperClient.h"

namespace trawlet {

namespace {

// Where a package puts the helper, below the program's prefix.
constexpr std::string_view kInstalledHelper = "/libexec/trawlet/trawlet-capture";

bool PermissionRefused(int error)
{
    return error == EACCES || error == EPERM;
}

std::string Reason(int error)
{
    // An error of 0 carries no reason of its own, so a fixed text is used.
    return error != 0 ? std::string(std::strerror(error)) : std::string("Unknown error");
}

std::string Fix(const CaptureAccess& access)
{
    if (access.installation == Installation::Package)
        return "sudo adduser " + access.userName + " trawlet, then log out and log in again";
    return "make run in the source tree (it gives the capture helper its privileges)";
}

}  // namespace

CaptureAccess ThisCaptureAccess()
{
    CaptureAccess access;
    // The account's own name: $USER can be unset, stale after su, or anything.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        access.userName = entry->pw_name;
    else
        access.userName = std::to_string(::getuid());
    const std::string helper = CaptureHelperPath();
    // A helper path ending in the packaged libexec location means a package; any other path, an
    // empty one included, means a source tree.
    access.installation = helper.ends_with(kInstalledHelper) ? Installation::Package : Installation::SourceTree;
    return access;
}

std::string ListenFailureText(const std::string& addresses, int error, const CaptureAccess& access)
{
    std::string text = "Failed to listen on: " + addresses + "\n" + Reason(error);
    if (PermissionRefused(error))
        text += "\nFix: " + Fix(access) + ".";
    return text;
}

std::string ListenFailureLine(int error, const CaptureAccess& access)
{
    std::string line = "No capture: " + Reason(error);
    if (PermissionRefused(error))
        line += ". Fix: " + Fix(access);
    // EACCES in a package gives "No capture: Permission denied. Fix: sudo adduser <user> trawlet,
    // then log out and log in again."
    return line + ".";
}

}  // namespace trawlet
