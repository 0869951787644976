#pragma once

#include <QMainWindow>

#include <vector>

#include "ui/PaneSplitter.h"

namespace trawlet {

// The main window: the menu and the tree of six splitters holding the seven
// panes.
class CMainFrame final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kExitCommand = 57665;
    static constexpr int kHelpCommand = 32771;
    static constexpr int kAboutCommand = 57664;

    explicit CMainFrame(CCreateContext* context);
    ~CMainFrame() override;

    // Builds the menu and the panes; the views come into being in the order
    // Networks, IP filters, port filters, options, Wi-Fi, packets, packet info.
    int OnCreate();
    bool OnCreateClient(CCreateContext* context);

    // The seven panes in screen order: the left column, then the right one,
    // each from top to bottom. Empty until the panes exist.
    std::vector<QWidget*> PanesInScreenOrder() const;

    PaneSplitter& RootSplitter() { return rootSplitter; }
    PaneSplitter* leftSplitter = nullptr;
    PaneSplitter* leftTopSplitter = nullptr;
    PaneSplitter* leftBottomSplitter = nullptr;
    PaneSplitter* rightSplitter = nullptr;
    PaneSplitter* rightTopSplitter = nullptr;

private:
    QWidget* client;
    PaneSplitter rootSplitter;
};

}  // namespace trawlet
