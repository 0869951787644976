#pragma once

#include <memory>

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

class NdisuioDevice;
class ReportListCtrl;

// The adapters the Wi-Fi driver is bound to, numbered from 1, as they were
// when the pane was created. It asks through a channel of its own, never
// bound to an adapter; selecting a row does nothing.
class CViewNetworks final : public CPaneView {
    Q_OBJECT

public:
    CViewNetworks(QWidget* parent, CCreateContext* context);
    ~CViewNetworks() override;

    ReportListCtrl* List() const { return list; }

private:
    std::unique_ptr<NdisuioDevice> channel;
    ReportListCtrl* list;
};

}  // namespace trawlet
