#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace trawlet {

// Views that others must find by a fixed name. Receive threads look up while
// the window thread may still register, so both take the lock; it is never
// held while a found view is used.
class ViewRegistry final {
public:
    void Register(QWidget* view, std::string name);
    QWidget* Lookup(std::string_view name) const;
    // The names in order of registration.
    std::vector<std::string> Names() const;

private:
    struct Entry {
        QWidget* view;
        std::string name;
    };
    mutable std::mutex lock;
    std::vector<Entry> entries;
};

}  // namespace trawlet
