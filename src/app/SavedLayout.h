#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace trawlet {

class CMainFrame;

// What the window keeps between runs: where it was and how it was laid out.
// The filter rules and the two log switches are not kept: they start as
// they always have at every run.
struct WindowState {
    QByteArray geometry;                    // the main window's, as Qt saves it
    bool statusBar = false;                 // View > Status Bar
    bool names = false;                     // View > Names
    QList<int> splitters;                   // pane 0's size in each splitter, see CMainFrame::Splitters
    std::map<QString, QList<int>> columns;  // each list's column widths, by its pane's title
    // An option added to the menus later is a field here and a key in
    // SavedLayout.cpp's kKeys, taken and applied where the frame offers it.

    bool operator==(const WindowState&) const = default;
};

// Keeps the window's state in an INI file, by default
// $XDG_CONFIG_HOME/trawlet/trawlet.conf (~/.config when that is unset).
class SavedLayout final {
public:
    explicit SavedLayout(QString fileName = DefaultFileName());

    static QString DefaultFileName();
    const QString& FileName() const { return fileName; }

    // None when nothing was kept yet; a value the file lacks or holds in
    // another form keeps its default.
    std::optional<WindowState> Load() const;
    // False when the file could not be written.
    bool Save(const WindowState& state) const;

    // The frame's state now, and the frame brought to a state.
    static WindowState Take(CMainFrame& frame);
    static void Apply(const WindowState& state, CMainFrame& frame);

private:
    QString fileName;
};

}  // namespace trawlet
