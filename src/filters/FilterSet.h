#pragma once

#include "filters/IpFilterList.h"
#include "filters/PortFilterList.h"

namespace trawlet {

// The document's two rule lists, consulted by the intake for every datagram.
struct FilterSet {
    IpFilterList ipRules;
    PortFilterList portRules;
};

// The rules every run starts from: every address and every port passes.
inline void AddDefaultRules(FilterSet& filters)
{
    filters.ipRules.Add("*.*.*.*", 1);
    filters.portRules.Add(0, 1);
}

}  // namespace trawlet
