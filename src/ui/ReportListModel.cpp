/*
 * Stores the rows in a deque where the first `removedTop` entries are logically gone and the last
 * `appended` entries are not yet published. Append and removal of row 0 only adjust those counts
 * and raise PendingChanges once per batch; Flush then tells the view of one removal and one
 * insertion. Middle removals, SetText, SetNote and Sort flush first, so that logical rows, stored
 * positions and view rows coincide before they index `rows`. Cells come from the row's own list
 * or, for rows without text, from the cell source. Cached layouts are dropped when text changes.
 */
#include "ui/ReportListModel.h"

#include <QFont>

#include <algorithm>
#include <numeric>
#include <vector>

namespace trawlet {

ReportListModel::ReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportListModel::SetHeaders(const QStringList& newHeaders)
{
    // Publishes pending removals and appends first, so the reset starts with the view's rows and
    // the logical rows agreeing.
    Flush();
    beginResetModel();
    headers = newHeaders;
    endResetModel();
}

void ReportListModel::Append(Row row)
{
    // Padded to one cell per column, so a row given here never falls back to the cell source, even
    // when passed with no cells.
    while (row.cells.size() < headers.size())
        row.cells.append(QString());
    const bool wasPending = HasPending();
    rows.push_back(std::move(row));
    ++appended;
    // Only the change that starts a batch signals; later ones ride on the flush already asked for.
    if (!wasPending)
        emit PendingChanges();
}

void ReportListModel::AppendWithoutText(quintptr key)
{
    const bool wasPending = HasPending();
    rows.push_back({QStringList(), key, {}});
    ++appended;
    if (!wasPending)
        emit PendingChanges();
}

QString ReportListModel::StoredText(std::size_t stored, int column) const
{
    const Row& r = rows[stored];
    if (column < r.cells.size())
        return r.cells[column];
    // A row without text: the source knows logical rows only, and a row
    // gone from the top has none.
    const auto logical = static_cast<std::ptrdiff_t>(stored) - removedTop;
    // A row with some text gets an empty string past its last cell. Example: with removedTop 3,
    // stored row 2 has logical row -1 and gets nothing from the source.
    if (!r.cells.isEmpty() || !cellSource || logical < 0 || column >= headers.size())
        return {};
    return cellSource(static_cast<int>(logical), column);
}

void ReportListModel::Remove(int row)
{
    if (row < 0 || row >= Count())
        return;
    // Example: 10 stored rows with appended 4 gives published 6; with removedTop 1, logical row 5
    // is stored row 6, which is unpublished, so it is erased and appended drops to 3.
    const int published = static_cast<int>(rows.size()) - appended;
    const int stored = removedTop + row;
    if (stored >= published) {
        // Never shown: it can simply go.
        rows.erase(rows.begin() + stored);
        --appended;
        return;
    }
    if (row == 0) {
        const bool wasPending = HasPending();
        // The removal is deferred: the row stays stored and published until Flush.
        ++removedTop;
        if (!wasPending)
            emit PendingChanges();
        return;
    }
    // After the flush removedTop is 0, so the logical row is both the stored index and the view
    // row.
    Flush();
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + row);
    endRemoveRows();
}

void ReportListModel::Clear()
{
    beginResetModel();
    rows.clear();
    removedTop = 0;
    appended = 0;
    endResetModel();
}

QString ReportListModel::Text(int row, int column) const
{
    if (row < 0 || row >= Count() || column < 0)
        return {};
    return StoredText(static_cast<std::size_t>(removedTop) + static_cast<std::size_t>(row), column);
}

void ReportListModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= Count() || column < 0 || column >= headers.size())
        return;
    Flush();
    Row& changed = rows[static_cast<std::size_t>(row)];
    if (changed.cells.isEmpty()) {
        // Given a text of its own, the row keeps all of them from then on.
        QStringList cells;
        for (int c = 0; c < headers.size(); ++c)
            cells << StoredText(static_cast<std::size_t>(row), c);
        changed.cells = cells;
    }
    changed.cells[column] = text;
    // The cached layout would otherwise keep painting the old text.
    if (column < static_cast<int>(changed.laidOut.size()))
        changed.laidOut[static_cast<std::size_t>(column)] = CellLayout();
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

void ReportListModel::SetNote(int row, const QString& note)
{
    if (row < 0 || row >= Count() || At(row).note == note)
        return;
    Flush();
    rows[static_cast<std::size_t>(row)].note = note;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ReportListModel::TextChanged(int row, int column)
{
    if (row < 0 || row >= Count() || column < 0 || column >= headers.size())
        return;
    const std::size_t stored = static_cast<std::size_t>(removedTop) + static_cast<std::size_t>(row);
    const Row& changed = rows[stored];
    if (static_cast<std::size_t>(column) < changed.laidOut.size())
        changed.laidOut[static_cast<std::size_t>(column)] = CellLayout();
    // The view row is the stored position, since rows gone from the top are still published.
    // Example: removedTop 2 and row 0 give view row 2.
    if (static_cast<int>(stored) >= rowCount())
        return;  // the view has not been told of the row yet
    emit CellsRedrawn(index(static_cast<int>(stored), column));
}

void ReportListModel::AllTextsChanged()
{
    // `laidOut` is mutable, so every cache can be cleared through a const row.
    for (const Row& r : rows)
        r.laidOut.clear();
    emit CellsRedrawn(QModelIndex());
}

quintptr ReportListModel::Key(int row) const
{
    // A row out of range also gives 0.
    return row >= 0 && row < Count() ? At(row).key : 0;
}

int ReportListModel::FindKey(quintptr key) const
{
    for (int i = 0; i < Count(); ++i) {
        // A linear scan that returns the first row with the key.
        if (At(i).key == key)
            return i;
    }
    return -1;
}

int ReportListModel::FindText(const QString& text, int column) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Text(i, column) == text)
            return i;
    }
    return -1;
}

void ReportListModel::Sort(const std::function<bool(const Row&, const Row&)>& before)
{
    // Flushing first makes the permutation cover exactly the rows the view knows.
    Flush();
    emit layoutAboutToBeChanged();
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable: rows that compare equal keep their order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return before(rows[static_cast<std::size_t>(a)], rows[static_cast<std::size_t>(b)]);
    });
    std::deque<Row> sorted;
    std::vector<int> newRowOf(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(rows[static_cast<std::size_t>(order[i])]));
        // Maps old row to new. Example: order [2,0,1] gives newRowOf[2]=0, newRowOf[0]=1,
        // newRowOf[1]=2.
        newRowOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    }
    rows.swap(sorted);
    // The current and the selected item move with their rows, as a list
    // control keeps an item's state with the item.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& i : from)
        to << index(newRowOf[static_cast<std::size_t>(i.row())], i.column());
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

bool ReportListModel::Flush()
{
    if (removedTop > 0) {
        // Removal goes first, so the insert position below is computed on the shortened deque.
        beginRemoveRows(QModelIndex(), 0, removedTop - 1);
        rows.erase(rows.begin(), rows.begin() + removedTop);
        removedTop = 0;
        endRemoveRows();
    }
    if (appended == 0)
        return false;
    // Example: 8 stored rows with appended 3 inserts view rows 5 to 7.
    const int first = static_cast<int>(rows.size()) - appended;
    // The rows are already stored; tell the view about them in one go.
    beginInsertRows(QModelIndex(), first, first + appended - 1);
    // Zeroed between begin and end, so rowCount reports the new count only when endInsertRows
    // runs.
    appended = 0;
    endInsertRows();
    return true;
}

int ReportListModel::rowCount(const QModelIndex& parent) const
{
    // Published rows include those gone from the top and exclude the unpublished appends.
    return parent.isValid() ? 0 : static_cast<int>(rows.size()) - appended;
}

int ReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A view row is a stored index: the view has no rows of its own to offset.
    const Row& r = rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::FontRole && !r.note.isEmpty()) {
        QFont bold;
        bold.setBold(true);  // only the weight: the rest is the list's
        return bold;
    }
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) && !r.note.isEmpty())
        return r.note;
    if (role == Qt::ToolTipRole) {
        const int logical = LogicalRow(index.row());
        // A row gone from the top maps to -1 and gets no tooltip.
        if (!toolTipSource || logical < 0 || logical >= Count())
            return {};
        const QString tip = toolTipSource(logical, index.column());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return {};
    return StoredText(static_cast<std::size_t>(index.row()), index.column());
}

ReportListModel::CellLayout* ReportListModel::LayoutOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return nullptr;
    const Row& r = rows[static_cast<std::size_t>(index.row())];
    // The cache grows to the column count on first paint; the pointer stays valid until the row's
    // layouts are cleared or the row is erased.
    if (r.laidOut.size() < static_cast<std::size_t>(headers.size()))
        r.laidOut.resize(static_cast<std::size_t>(headers.size()));
    return &r.laidOut[static_cast<std::size_t>(index.column())];
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers[section];
    return {};
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only column 0 can be edited, matching the label edit that setData reports.
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The control never takes a typed label itself: the owner decides.
    if (role == Qt::EditRole && index.isValid() && index.column() == 0 && index.row() >= removedTop)
        emit LabelEdited(index.row() - removedTop, value.toString());
    // The model never stores the text; the owner sets it back if it accepts the edit.
    return false;
}

}  // namespace trawlet
