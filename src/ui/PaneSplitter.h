#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "ui/PaneShareOut.h"

namespace trawlet {

class CViewDoc;

// What a pane's view is created with: the document behind it.
struct CCreateContext {
    CViewDoc* document = nullptr;
};

// A view class as the splitter creates it: a function that makes the view
// as a child of the pane's parent.
using ViewClass = QWidget* (*)(QWidget* parent, CCreateContext* context);

template <class View>
QWidget* ViewClassOf(QWidget* parent, CCreateContext* context)
{
    return new View(parent, context);
}

// Two panes side by side or stacked, with 6-pixel bars the user can drag,
// a 1-pixel border, and sunken frames around views. A pane holds a view or a
// nested PaneSplitter, which this splitter owns.
class PaneSplitter final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBar = 6;
    static constexpr int kGap = 6;
    static constexpr int kBorder = 1;
    static constexpr int kFirstPaneId = 0xE900;  // pane in row r, column c: + 16 r + c

    PaneSplitter();
    ~PaneSplitter() override;

    bool CreateSplit(QWidget* parent, bool stacked, CCreateContext* context, ViewClass first, ViewClass second, int id);
    PaneSplitter* CreateNested(int index, bool stacked, CCreateContext* context, ViewClass first, ViewClass second);

    void SetRowInfo(int row, int ideal, int minimum);
    void SetColumnInfo(int column, int ideal, int minimum);
    void RecalcLayout();

    int Id() const { return id; }
    bool IsStacked() const { return rows.size() == 2; }
    QWidget* Pane(int index) const;
    PaneSplitter* Nested(int index) const;
    const std::vector<PaneTrack>& Rows() const { return rows; }
    const std::vector<PaneTrack>& Columns() const { return columns; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int PaneIdAt(int row, int column) const { return kFirstPaneId + 16 * row + column; }
    void CreateView(int pane, ViewClass viewClass, CCreateContext* context);
    QRect PaneRect(int pane) const;  // where the layout put the pane, before any growth
    QRect BarRect() const;
    void TrackBar(int position);

    int id = 0;
    std::vector<PaneTrack> rows;
    std::vector<PaneTrack> columns;
    std::array<QWidget*, 2> panes{};
    std::array<std::unique_ptr<PaneSplitter>, 2> nested;
    bool dragging = false;
    int grabOffset = 0;  // where in the bar the drag took hold
};

}  // namespace trawlet
