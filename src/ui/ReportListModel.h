#pragma once

#include <QAbstractTableModel>
#include <QStaticText>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace trawlet {

// The rows of a report list. Appends and deletions of the top row, the two
// changes a flood brings, are gathered and shown to the view in one insert
// and one removal per Flush: the view never re-lays out per row. Every other
// change flushes first and is shown at once.
//
// Logical rows (what callers address) run ahead of published rows (what the
// view has been told): the first `removedTop` stored rows are gone logically
// but still published; the last `appended` stored rows exist logically but
// are not yet published.
//
// A row may hold no text of its own: its cells are then asked of the cell
// source when the view or a caller wants them (the view asks only for rows
// it paints, once per row, see CellLayout). A list fed faster than anyone
// reads keeps its owner's data per row and makes text only for what shows.
class ReportListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // A cell's text as last laid out for painting, for a column this wide
    // in the font the painter counted as fontSerial (see ReportCellDelegate).
    struct CellLayout {
        QStaticText text;
        int width = -1;
        int fontSerial = -1;
    };
    struct Row {
        QStringList cells;
        quintptr key = 0;
        mutable std::vector<CellLayout> laidOut;  // per cell; empty until painted
        QString note = {};  // a row that stands out: shown bold, the note its tooltip; empty for a plain row
    };

    // A logical row's text in a column, for rows appended without text.
    using CellSource = std::function<QString(int row, int column)>;

    explicit ReportListModel(QObject* parent = nullptr);

    void SetCellSource(CellSource source) { cellSource = std::move(source); }
    // A logical row's tooltip in a column (Qt::ToolTipRole); none without.
    void SetToolTipSource(CellSource source) { toolTipSource = std::move(source); }

    void SetHeaders(const QStringList& headers);

    // Logical operations.
    int Count() const { return static_cast<int>(rows.size()) - removedTop; }
    void Append(Row row);
    // A row whose text the cell source gives.
    void AppendWithoutText(quintptr key = 0);
    void Remove(int row);
    void Clear();
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    void SetNote(int row, const QString& note);
    // The cell source gives another text for a cell now: its layout is
    // dropped and the view repaints it (a row not shown yet needs neither).
    // Told as a repaint, not as changed data: under a flood, the
    // accessibility bridge answers changed data by dropping the table's
    // cached cells, and a screen reader's references with them.
    void TextChanged(int row, int column);
    // The same for every cell of every row.
    void AllTextsChanged();
    quintptr Key(int row) const;
    int FindKey(quintptr key) const;
    int FindText(const QString& text, int column = 0) const;
    const Row& At(int row) const { return rows[static_cast<std::size_t>(removedTop) + static_cast<std::size_t>(row)]; }
    // The logical row the view shows at `viewRow`, or -1 for a row gone
    // from the top that the view has not been told of yet.
    int LogicalRow(int viewRow) const { return viewRow >= removedTop ? viewRow - removedTop : -1; }
    // Puts the rows in the order `before` gives (a strict weak order). For
    // lists whose rows all hold their text.
    void Sort(const std::function<bool(const Row&, const Row&)>& before);

    // Shows the view what has changed since the last flush. True when rows
    // were appended.
    bool Flush();
    bool HasPending() const { return removedTop > 0 || appended > 0; }

    // The view's side.
    CellLayout* LayoutOf(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A label edit of column 0 finished with this text; the owner decides.
    void LabelEdited(int row, const QString& text);
    // Rows were appended or removed without the view being told yet.
    void PendingChanges();
    // A published cell's text changed (an invalid index: every cell's);
    // the view repaints it.
    void CellsRedrawn(const QModelIndex& cell);

private:
    QString StoredText(std::size_t stored, int column) const;

    CellSource cellSource;
    CellSource toolTipSource;
    std::deque<Row> rows;
    QStringList headers;
    int removedTop = 0;
    int appended = 0;
};

}  // namespace trawlet
