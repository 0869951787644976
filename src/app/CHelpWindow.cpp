/*
 * Pages of a compiled help file are shown beside their table of contents. HelpBrowser answers
 * every resource request in the "chm" scheme by reading the entry from the archive it was handed,
 * and follows links outside that scheme in the desktop's browser. CHelpWindow owns that archive
 * and gives the browser only a plain pointer to it, so the pointer is cleared before the archive
 * is replaced or destroyed. Each tree item keeps its page URL as user data: choosing an item moves
 * the browser, and each change of the browser's source selects the matching item.
 */
#include "app/CHelpWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>

#include "app/TrawletIcon.h"
#include "help/ChmArchive.h"
#include "help/HelpContents.h"

namespace trawlet {

namespace {

// The one scheme for archive pages: PageUrl builds URLs in it, loadResource serves only it, and a
// clicked link in any other scheme leaves the window.
constexpr const char* kScheme = "chm";
constexpr QSize kPreferredSize(860, 600);

// The archive is read by absolute path: a URL whose path is "index.html" reads "/index.html", and
// "/a/b.htm" is kept as it is.
QString ArchivePath(const QUrl& url)
{
    QString path = url.path();
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

}  // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // Links are followed here: a page of the help file in this browser,
    // anything else in the desktop's own.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == QLatin1String(kScheme))
            setSource(link);
        else
            QDesktopServices::openUrl(link);
    });
}

QUrl HelpBrowser::PageUrl(const QString& path)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    // The same leading-slash rule as ArchivePath, so "index.html" becomes "chm:/index.html".
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // With no archive attached, or a URL in another scheme, an empty QVariant is returned.
    if (archive == nullptr || name.scheme() != QLatin1String(kScheme))
        return {};
    const std::optional<std::string> bytes = archive->Read(ArchivePath(name).toStdString());
    if (!bytes)
        return {};
    const QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
    // HTML and style sheets are handed over as text decoded from UTF-8; anything else, such as an
    // image, is handed over as the raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(data);
    return data;
}

CHelpWindow::CHelpWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window), contents(new QTreeWidget), browser(new HelpBrowser)
{
    setWindowTitle(QStringLiteral("Trawlet Help"));
    setWindowIcon(TrawletIcon());
    // Closing only hides the window, so the object and its open archive remain for the next
    // showing.
    setAttribute(Qt::WA_DeleteOnClose, false);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    QAction* back = bar->addAction(QStringLiteral("&Back"));
    back->setShortcut(QKeySequence::Back);
    back->setEnabled(false);
    connect(back, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QAction* forward = bar->addAction(QStringLiteral("&Forward"));
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    connect(forward, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    QAction* home = bar->addAction(QStringLiteral("&Home"));
    connect(home, &QAction::triggered, browser, &QTextBrowser::home);
    // Not on the bar: closing is the window manager's button or these keys.
    auto* close = new QAction(QStringLiteral("&Close"), this);
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    contents->setHeaderHidden(true);
    contents->setAccessibleName(QStringLiteral("Contents"));
    browser->setAccessibleName(QStringLiteral("Page"));
    // A click and an activation can both arrive for one item; OnTopicActivated skips a page
    // already shown, so the page is not loaded twice.
    connect(contents, &QTreeWidget::itemActivated, this, &CHelpWindow::OnTopicActivated);
    connect(contents, &QTreeWidget::itemClicked, this, &CHelpWindow::OnTopicActivated);
    // Navigation by links, Back or Forward also moves the selection in the tree.
    connect(browser, &QTextBrowser::sourceChanged, this, &CHelpWindow::MarkCurrentTopic);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(contents);
    split->addWidget(browser);
    // Extra width on resize goes to the page, not to the contents.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 600});
    setCentralWidget(split);

    resize(kPreferredSize);
}

void CHelpWindow::PlaceOn(QScreen* screen)
{
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window manager adds, as far as it is known yet: before
    // the window is first shown it is not, so a tenth of the work area is
    // left for it.
    const QSize frame = frameGeometry().size() - geometry().size();
    // For example, a work area of 800 by 600 with no frame known bounds the size to 720 by 540,
    // below the preferred 860 by 600.
    resize(kPreferredSize.boundedTo(area.size() * 0.9 - frame));
    QRect placed(QPoint(), size() + frame);
    placed.moveCenter(area.center());
    move(placed.topLeft());
}

CHelpWindow::~CHelpWindow()
{
    // The browser asks the archive for resources until it goes.
    browser->SetArchive(nullptr);
}

bool CHelpWindow::Open(const QString& path)
{
    // The new file is opened before anything is touched, so a file that fails to open leaves the
    // current one shown.
    auto opened = std::make_unique<ChmArchive>();
    if (!opened->Open(path.toStdString()))
        return false;
    // The browser lets go of the old archive before the assignment below destroys it. The history
    // is cleared so that Back cannot reach pages of the old file.
    browser->SetArchive(nullptr);
    browser->clearHistory();
    archive = std::move(opened);
    browser->SetArchive(archive.get());
    // A file with no title leaves the window's current title in place.
    if (!archive->Title().empty())
        setWindowTitle(QString::fromStdString(archive->Title()));
    FillContents();
    browser->setSource(HelpBrowser::PageUrl(QString::fromStdString(archive->DefaultPage())));
    return true;
}

void CHelpWindow::FillContents()
{
    contents->clear();
    const std::optional<std::string> sitemap = archive->Read(archive->ContentsPath());
    // With no readable sitemap, the tree stays empty.
    if (!sitemap)
        return;
    // Each topic goes under the last topic one level up.
    std::vector<QTreeWidgetItem*> parents;
    for (const HelpTopic& topic : ParseHelpContents(*sitemap)) {
        const auto depth = static_cast<std::size_t>(topic.depth);
        // For depths 0, 1, 1, 0 the stack goes [A], [A,B], [A,C], [D]: a topic at depth d sits
        // under the d-th entry, and anything deeper is dropped first.
        if (parents.size() > depth)
            parents.resize(depth);
        QTreeWidgetItem* item = parents.empty() ? new QTreeWidgetItem(contents) : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromStdString(topic.name));
        // A topic without a page has no URL, so choosing it does nothing.
        if (!topic.local.empty())
            item->setData(0, Qt::UserRole, HelpBrowser::PageUrl(QString::fromStdString(topic.local)));
        // For example, a depth-2 topic E under [D] pushes itself twice, giving [D,E,E], so a
        // following depth-2 topic goes under E.
        while (parents.size() < depth)
            parents.push_back(item);  // a level skipped in the file: keep the tree whole
        parents.push_back(item);
    }
    contents->expandAll();
}

void CHelpWindow::OnTopicActivated(QTreeWidgetItem* item)
{
    // A null item or a heading without a page gives an invalid URL, which is ignored.
    const QUrl page = item != nullptr ? item->data(0, Qt::UserRole).toUrl() : QUrl();
    if (page.isValid() && page != browser->source())
        browser->setSource(page);
}

void CHelpWindow::MarkCurrentTopic(const QUrl& source)
{
    QUrl page = source;
    // The fragment is dropped, so "page.html#part" marks the item for "page.html".
    page.setFragment(QString());
    for (QTreeWidgetItemIterator it(contents); *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole).toUrl() == page) {
            // Only the first matching item is selected, and the tree's signals are blocked while
            // it changes.
            const QSignalBlocker quiet(contents);
            contents->setCurrentItem(*it);
            return;
        }
    }
}

}  // namespace trawlet
