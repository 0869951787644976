#pragma once

#include <string>

namespace trawlet {

// One adapter as the driver reports it.
struct AdapterBinding {
    std::string deviceName;   // the name the driver accepts back when binding
    std::string description;  // what a person calls it
};

}  // namespace trawlet
