#include "app/CTrawletApp.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>

#include <cstdio>
#include <optional>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CViewDoc.h"
#include "app/ExitOnSignal.h"
#include "app/SavedLayout.h"
#include "help/HelpFileLocation.h"

namespace trawlet {

CTrawletApp::CTrawletApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Trawlet"));
    // The menu entry's name: the Wayland app id and the X11 WM_CLASS, by
    // which a desktop groups and pins the window under that entry.
    setDesktopFileName(QStringLiteral("org.trawlet.Trawlet"));
    // The fonts the panes ask for by name, mapped to metric-alike free fonts
    // where the machine has them.
    QFont::insertSubstitutions(
        QStringLiteral("MS Shell Dlg"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("Courier"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    setQuitOnLastWindowClosed(true);
}

CTrawletApp::~CTrawletApp()
{
    ExitInstance();
}

void CTrawletApp::InitInstance(const std::string& file)
{
    // Ctrl+C, logout, hangup: as File > Exit. Listened for before the start,
    // which may wait for the capture helper or show a box: a signal then
    // closes the box and ends the program once its window exists.
    new ExitOnSignal(this, [this] {
        exitAsked = true;
        QApplication::closeAllWindows();
    });
    document = std::make_unique<CViewDoc>();
    document->SetStartFile(file);
    context.document = document.get();
    frame = std::make_unique<CMainFrame>(&context);
    // As the user left it last time; the first time as it always came up.
    if (const std::optional<WindowState> kept = SavedLayout().Load())
        SavedLayout::Apply(*kept, *frame);
    frame->show();
    if (exitAsked)
        QMetaObject::invokeMethod(
            this, [] { QApplication::closeAllWindows(); }, Qt::QueuedConnection);
}

void CTrawletApp::ExitInstance()
{
    if (frame) {
        const SavedLayout layout;
        if (!layout.Save(SavedLayout::Take(*frame)))
            std::fprintf(stderr, "trawlet: cannot keep the window's layout in %s\n",
                         layout.FileName().toLocal8Bit().constData());
    }
    // The views stop capture and the Wi-Fi monitor as they go; only then the
    // document.
    frame.reset();
    document.reset();
}

void CTrawletApp::OnHelpOpen()
{
    // The help file is looked for beside the program, in its installed data
    // directory, then in the current directory; without it a box says where.
    // Trawlet shows it itself: desktops have no .chm viewer.
    const std::string current = QDir::currentPath().toStdString();
    const std::string programs = applicationDirPath().toStdString();
    const std::string found = FindHelpFile(current, programs, [](const std::string& candidate) {
        return QFileInfo(QString::fromStdString(candidate)).isFile();
    });
    if (found.empty()) {
        QMessageBox::warning(frame.get(), QStringLiteral("Trawlet Help"),
                             QString::fromStdString(HelpFileMissingText(HelpFileCandidates(current, programs))));
        return;
    }
    const QString path = QString::fromStdString(found);
    if (!helpWindow)
        helpWindow = new CHelpWindow(frame.get());
    if (!helpWindow->isVisible()) {
        if (!helpWindow->Open(path)) {
            QMessageBox::warning(frame.get(), QStringLiteral("Trawlet Help"),
                                 QStringLiteral("%1 cannot be read as a help file.").arg(path));
            return;
        }
        helpWindow->PlaceOn(frame->screen());
    }
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
}

void CTrawletApp::OnAppAbout()
{
    CAboutDlg about(frame.get());
    about.exec();
}

}  // namespace trawlet
