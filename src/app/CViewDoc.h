#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ViewRegistry.h"
#include "filters/FilterSet.h"
#include "packets/PacketStore.h"

namespace trawlet {

// The one document: owns everything behind the panes (the filter rules, the
// packet store, the listeners, the Wi-Fi channel and monitor) and the
// registry through which views find each other.
class CViewDoc final {
public:
    CViewDoc();
    ~CViewDoc();
    CViewDoc(const CViewDoc&) = delete;
    CViewDoc& operator=(const CViewDoc&) = delete;

    void Register(QWidget* view, std::string name) { viewRegistry.Register(view, std::move(name)); }
    QWidget* Lookup(std::string_view name) const { return viewRegistry.Lookup(name); }

    void ShowPacketAt(std::int32_t position);

    FilterSet filters;
    std::unique_ptr<PacketStore> packetStore;

private:
    ViewRegistry viewRegistry;
};

// The process's document, for callbacks that are given none.
extern CViewDoc* theDocument;

}  // namespace trawlet
