#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <array>
#include <vector>

#include "ui/ReportListModel.h"

namespace trawlet {

class ReportCellDelegate;

// The report-style list every list pane uses: columns with fixed widths,
// full-row selection of one row, grid lines, rows addressed by position.
// Appends and top-row deletions reach the screen in batches (see
// ReportListModel), at most kFlushesPerSecond times a second however fast
// rows come: the list's cost follows the display, not the traffic. A list
// that was scrolled to its end follows new rows.
class ReportListCtrl : public QTreeView {
    Q_OBJECT

public:
    static constexpr int kFlushesPerSecond = 30;

    struct Column {
        QString header;
        int width;
    };

    explicit ReportListCtrl(QWidget* parent);

    // The widths as drawn for the Windows dialog font (see DialogUnits):
    // scaled to the list's font, each at least its title's. Set the font first.
    void InsertColumns(const std::vector<Column>& columns);
    // Widths as the columns were inserted, as they are now, and set anew
    // (a width of 0 or less, or one past the last column, is left alone).
    const std::vector<int>& DefaultColumnWidths() const { return defaultWidths; }
    std::vector<int> ColumnWidths() const;
    void SetColumnWidths(const std::vector<int>& widths);
    // What the column's title needs to be shown whole.
    int TitleWidth(int column) const;
    int InsertItem(const QStringList& cells, quintptr key = 0);  // at the end; returns its position
    void DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return rows->Count(); }
    QString GetItemText(int row, int column) const { return rows->Text(row, column); }
    void SetItemText(int row, int column, const QString& text) { rows->SetText(row, column, text); }
    quintptr GetItemData(int row) const { return rows->Key(row); }
    int FindItemData(quintptr key) const { return rows->FindKey(key); }
    int FindItemText(const QString& text) const { return rows->FindText(text); }
    // A row shown bold with `note` as its tooltip; an empty note makes it plain again.
    void SetItemNote(int row, const QString& note) { rows->SetNote(row, note); }
    // The selected row, or -1. A selected row that leaves the list takes its
    // selection and the focus row with it: no neighbour is chosen instead.
    int GetSelectionMark() const;
    void SetFollowEnd(bool follow) { followEnd = follow; }
    void EnableLabelEditing(bool on);
    ReportListModel& Model() { return *rows; }

    // Shows pending appends and removals now.
    void Flush();

    // Grey text drawn on the list while it has no row, saying why; "" for none.
    void SetPlaceholderText(const QString& text);
    QString PlaceholderText() const { return placeholder; }

signals:
    // Before a click or key is looked at: the owner may bring the rows up
    // to date first, so that the row under the mouse is the one it means.
    void InputArriving();
    void ItemClicked(int row);        // -1 when no row was hit
    void ItemDoubleClicked(int row);  // anywhere in the list; -1 off the rows
    void ItemRightClicked(int row, const QPoint& globalPos);
    void KeyDown(int key);  // before the selection moves
    void LabelEdited(int row, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    int sizeHintForColumn(int column) const override;
    void updateGeometries() override;

protected slots:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void ScheduleFlush();

    ReportListModel* rows;
    ReportCellDelegate* cells;
    bool followEnd = false;
    QString placeholder;
    std::vector<int> defaultWidths;
    // The last flush added rows at the end of a list shown to its end: as
    // the view lays them out, the scroll bar keeps to its end.
    bool scrollToNewEnd = false;
    QTimer flushTimer;
    QElapsedTimer sinceFlush;
    // What the header, the scroll bars and the viewport were last laid out
    // for (see updateGeometries).
    std::array<int, 12> laidOutFor{};
};

}  // namespace trawlet
