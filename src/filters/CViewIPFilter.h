#pragma once

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

// The "IP Filters" pane. Shows its title strip; its body comes with the pane proper.
class CViewIPFilter final : public CPaneView {
    Q_OBJECT

public:
    CViewIPFilter(QWidget* parent, CCreateContext*) : CPaneView(parent, QStringLiteral("IP Filters")) {}
};

}  // namespace trawlet
