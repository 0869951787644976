#pragma once

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

// The "Networks" pane. Shows its title strip; its body comes with the pane proper.
class CViewNetworks final : public CPaneView {
    Q_OBJECT

public:
    CViewNetworks(QWidget* parent, CCreateContext*) : CPaneView(parent, QStringLiteral("Networks")) {}
};

}  // namespace trawlet
