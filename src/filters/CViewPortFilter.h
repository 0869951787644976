#pragma once

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

// The "Port Filters" pane. Shows its title strip; its body comes with the pane proper.
class CViewPortFilter final : public CPaneView {
    Q_OBJECT

public:
    CViewPortFilter(QWidget* parent, CCreateContext*) : CPaneView(parent, QStringLiteral("Port Filters")) {}
};

}  // namespace trawlet
