#pragma once

#include <QMainWindow>
#include <QTextBrowser>

#include <memory>

class QScreen;
class QTreeWidget;
class QTreeWidgetItem;

namespace trawlet {

class ChmArchive;

// A text browser whose pages, images and style sheets come from a compiled
// help file; links out of the file go to the desktop's own browser.
class HelpBrowser final : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    void SetArchive(const ChmArchive* archive) { this->archive = archive; }

    // "chm:/index.html": pages are addressed in their own scheme, so that
    // relative links resolve inside the archive.
    static QUrl PageUrl(const QString& path);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    const ChmArchive* archive = nullptr;
};

// Trawlet's own help window: the contents of Trawlet.chm beside its pages,
// with back and forward. Not modal: capture goes on while it is open. Esc and
// Ctrl+W close it.
class CHelpWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* parent = nullptr);
    ~CHelpWindow() override;

    // Reads the help file and shows its default page; false (and nothing
    // shown) when the file cannot be read as one.
    bool Open(const QString& path);

    // Sized to fit the work area of `screen` with its frame (at most its
    // preferred 860 by 600) and centred on it, so that it opens whole on the
    // screen the main window is on.
    void PlaceOn(QScreen* screen);

    QTreeWidget* Contents() const { return contents; }
    HelpBrowser* Browser() const { return browser; }

private:
    void FillContents();
    void OnTopicActivated(QTreeWidgetItem* item);
    void MarkCurrentTopic(const QUrl& source);

    std::unique_ptr<ChmArchive> archive;
    QTreeWidget* contents;
    HelpBrowser* browser;
};

}  // namespace trawlet
