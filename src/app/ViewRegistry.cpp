/*
 * Keeps views with their names in a list under one mutex. Lookup returns the first view registered
 * under a name, so a name registered twice finds the earlier view; it returns null when no name
 * matches.
 */
#include "app/ViewRegistry.h"

namespace trawlet {

void ViewRegistry::Register(QWidget* view, std::string name)
{
    std::lock_guard guard(lock);
    entries.push_back({view, std::move(name)});
}

QWidget* ViewRegistry::Lookup(std::string_view name) const
{
    std::lock_guard guard(lock);
    for (const Entry& e : entries) {
        if (e.name == name)
            return e.view;
    }
    return nullptr;
}

std::vector<std::string> ViewRegistry::Names() const
{
    std::lock_guard guard(lock);
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    return names;
}

}  // namespace trawlet
