/*
 * Keeps the window's layout in an INI file through QSettings and moves it between that file and
 * the main frame. The single values are listed once in kKeys. Load and Save expand that tuple over
 * a Read or Stored overload for each field type, while column widths live under their own group,
 * keyed by pane title. Take reads the frame's geometry, menu checks, each splitter's first pane
 * size and each list's column widths. Apply puts them back, setting the splitters before
 * RecalcPanes and the column widths after it.
 */
#include "app/SavedLayout.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <tuple>

#include "app/CMainFrame.h"
#include "ui/CPaneView.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {

namespace {

// One kept value: its key in the file and its place in WindowState.
template <class T>
struct Key {
    const char* name;
    // A pointer to a WindowState member, so one entry both reads and writes its field through
    // state.*field.
    T WindowState::*field;
};

// Every single value the file holds, with its type: a new option is one
// line here. The list columns are a family of keys of their own, one for
// each list, under kColumnsGroup.
constexpr auto kKeys = std::make_tuple(
    Key<QByteArray>{"window/geometry", &WindowState::geometry}, Key<bool>{"window/statusBar", &WindowState::statusBar},
    Key<bool>{"view/names", &WindowState::names}, Key<QList<int>>{"panes/splitters", &WindowState::splitters});
// A list in a pane titled Packets keeps its widths under the key columns/Packets.
constexpr auto kColumnsGroup = "columns";

// Numbers are written as text, so that the file reads as what it holds.
QVariant Stored(const QByteArray& value)
{
    return value;
}

QVariant Stored(bool value)
{
    return value;
}

QVariant Stored(const QList<int>& value)
{
    // {120, 80} is stored as the string list "120", "80".
    QStringList texts;
    for (const int n : value)
        texts << QString::number(n);
    return texts;
}

// False for a value in another form: the field keeps its default.
bool Read(const QVariant& stored, QByteArray& value)
{
    // Only a value that comes back as a byte array is taken, so plain text written into the file
    // by hand is refused.
    if (stored.typeId() != QMetaType::QByteArray)
        return false;
    value = stored.toByteArray();
    return true;
}

bool Read(const QVariant& stored, bool& value)
{
    // The INI file gives a bool back as text, so it is compared as text; anything but exactly true
    // or false, such as 1 or yes, keeps the default.
    const QString text = stored.toString();
    if (text != QLatin1String("true") && text != QLatin1String("false"))
        return false;
    value = text == QLatin1String("true");
    return true;
}

bool Read(const QVariant& stored, QList<int>& value)
{
    QList<int> numbers;
    // One bad entry refuses the whole list, so a partly read list never replaces the default; a
    // missing key gives an empty list, which is accepted.
    for (const QString& text : stored.toStringList()) {
        bool ok = false;
        numbers << text.trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    value = numbers;
    return true;
}

int PaneZeroSize(const PaneSplitter& splitter)
{
    // Only the first pane's ideal size is kept, along whichever axis the splitter divides.
    return splitter.IsStacked() ? splitter.Rows().front().ideal : splitter.Columns().front().ideal;
}

void SetPaneZeroSize(PaneSplitter& splitter, int size)
{
    if (splitter.IsStacked())
        splitter.SetRowInfo(0, size, splitter.Rows().front().minimum);
    else
        splitter.SetColumnInfo(0, size, splitter.Columns().front().minimum);
}

}  // namespace

SavedLayout::SavedLayout(QString fileName) : fileName(std::move(fileName)) {}

QString SavedLayout::DefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/trawlet/trawlet.conf");
}

std::optional<WindowState> SavedLayout::Load() const
{
    const QSettings file(fileName, QSettings::IniFormat);
    // A missing or empty file means nothing was kept yet, which the nullopt tells the caller.
    if (file.allKeys().isEmpty())
        return std::nullopt;
    WindowState state;
    // Each Read's result is dropped: a field it refuses keeps its WindowState default.
    std::apply([&](const auto&... key) { (Read(file.value(QLatin1String(key.name)), state.*key.field), ...); }, kKeys);
    for (const QString& key : file.allKeys()) {
        const QString prefix = QLatin1String(kColumnsGroup) + QLatin1Char('/');
        QList<int> widths;
        if (key.startsWith(prefix) && Read(file.value(key), widths))
            state.columns[key.mid(prefix.size())] = widths;
    }
    return state;
}

bool SavedLayout::Save(const WindowState& state) const
{
    QSettings file(fileName, QSettings::IniFormat);
    // Clearing first drops keys that are no longer written, such as widths under a title no longer
    // in state.columns.
    file.clear();
    std::apply([&](const auto&... key) { (file.setValue(QLatin1String(key.name), Stored(state.*key.field)), ...); },
               kKeys);
    for (const auto& [title, widths] : state.columns)
        file.setValue(QLatin1String(kColumnsGroup) + QLatin1Char('/') + title, Stored(widths));
    file.sync();
    // sync writes the file now, so status can report a failure to write it.
    return file.status() == QSettings::NoError;
}

WindowState SavedLayout::Take(CMainFrame& frame)
{
    WindowState state;
    state.geometry = frame.saveGeometry();
    state.statusBar = frame.StatusBarAction()->isChecked();
    state.names = frame.NamesAction()->isChecked();
    for (const PaneSplitter* splitter : frame.Splitters())
        state.splitters << (splitter ? PaneZeroSize(*splitter) : 0);
    for (QWidget* pane : frame.PanesInScreenOrder()) {
        auto* view = qobject_cast<CPaneView*>(pane);
        auto* list = pane->findChild<ReportListCtrl*>();
        // Columns are kept only for panes that are CPaneViews with a ReportListCtrl inside.
        if (view && list) {
            const std::vector<int> widths = list->ColumnWidths();
            state.columns[view->Title()] = QList<int>(widths.begin(), widths.end());
        }
    }
    return state;
}

void SavedLayout::Apply(const WindowState& state, CMainFrame& frame)
{
    if (!state.geometry.isEmpty())
        frame.restoreGeometry(state.geometry);
    const std::vector<PaneSplitter*> splitters = frame.Splitters();
    // The loop goes only as far as both lists reach, so a file written for more or fewer splitters
    // still applies what it can.
    for (std::size_t i = 0; i < splitters.size() && i < static_cast<std::size_t>(state.splitters.size()); ++i) {
        // A size of 0 or less is none kept: the splitter keeps its own.
        if (splitters[i] && state.splitters[static_cast<qsizetype>(i)] > 0)
            SetPaneZeroSize(*splitters[i], state.splitters[static_cast<qsizetype>(i)]);
    }
    // The panes are laid out again from the new sizes before the column widths are set.
    frame.RecalcPanes();
    for (QWidget* pane : frame.PanesInScreenOrder()) {
        auto* view = qobject_cast<CPaneView*>(pane);
        auto* list = pane->findChild<ReportListCtrl*>();
        if (!view || !list)
            continue;
        if (const auto kept = state.columns.find(view->Title()); kept != state.columns.end())
            list->SetColumnWidths(std::vector<int>(kept->second.begin(), kept->second.end()));
    }
    frame.StatusBarAction()->setChecked(state.statusBar);
    frame.NamesAction()->setChecked(state.names);
}

}  // namespace trawlet
