#pragma once

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

// The "Options" pane. Shows its title strip; its body comes with the pane proper.
class CViewOptions final : public CPaneView {
    Q_OBJECT

public:
    CViewOptions(QWidget* parent, CCreateContext*) : CPaneView(parent, QStringLiteral("Options")) {}
};

}  // namespace trawlet
