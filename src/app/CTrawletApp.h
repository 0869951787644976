#pragma once

#include <QApplication>
#include <QPointer>

#include <memory>
#include <string>

#include "app/CHelpWindow.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

class CMainFrame;
class CViewDoc;

// The application: creates the document, then the main frame with its panes,
// and serves the menu's Help and About commands.
class CTrawletApp final : public QApplication {
    Q_OBJECT

public:
    CTrawletApp(int& argc, char** argv);
    ~CTrawletApp() override;

    // Start-up: the document and the main frame, shown; with `file`, its
    // packets in place of live capture.
    void InitInstance(const std::string& file = {});
    // Tear-down after the message loop: the frame with its views, then the document.
    void ExitInstance();

    void OnHelpOpen();
    void OnAppAbout();

    CMainFrame* MainFrame() const { return frame.get(); }
    CViewDoc* Document() const { return document.get(); }
    CHelpWindow* HelpWindow() const { return helpWindow; }

private:
    std::unique_ptr<CViewDoc> document;
    CCreateContext context;
    std::unique_ptr<CMainFrame> frame;
    QPointer<CHelpWindow> helpWindow;
    bool exitAsked =
        false;  // a signal came while the start was under way  // a window of the frame's, made at the first Help
};

}  // namespace trawlet
