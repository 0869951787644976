/*
 * Keeps the shown rows in step with the source by program id, so each Refresh removes, updates and
 * appends rows through Qt's model signals instead of a reset. Text gives the display strings and
 * SortValue the typed values returned under Qt::UserRole, so number columns sort as numbers and
 * text columns without regard to case.
 */
#include "programs/ProgramsTableModel.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <unordered_map>

namespace trawlet {

ProgramsTableModel::ProgramsTableModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), source(std::move(source))
{
}

void ProgramsTableModel::Refresh()
{
    // With no source every shown row is removed.
    std::vector<ProgramTrafficRow> fresh = source ? source() : std::vector<ProgramTrafficRow>{};
    std::unordered_map<ProgramId, std::size_t> freshAt;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        freshAt.emplace(fresh[i].id, i);

    // Rows that are gone go first (from the end, so the indexes hold).
    for (int row = static_cast<int>(rows.size()) - 1; row >= 0; --row) {
        if (freshAt.count(rows[static_cast<std::size_t>(row)].id) != 0)
            continue;
        // Each removal is signalled on its own, so views keep the selection on the rows that
        // remain.
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
    // Rebuilt after the removals, because each erase shifted the later indexes.
    std::unordered_map<ProgramId, std::size_t> shownAt;
    for (std::size_t i = 0; i < rows.size(); ++i)
        shownAt.emplace(rows[i].id, i);
    std::vector<ProgramTrafficRow> added;
    for (auto& row : fresh) {
        const auto shown = shownAt.find(row.id);
        // Rows already shown are overwritten in place; the others are collected and appended.
        if (shown != shownAt.end())
            rows[shown->second] = std::move(row);
        else
            added.push_back(std::move(row));
    }
    // One dataChanged covers every cell of the kept rows, since any number may have changed. It is
    // emitted before the insert, so it spans only rows that existed before.
    if (!rows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows.size()) - 1, ColumnCount - 1));
    if (!added.empty()) {
        // New rows go at the end in the source's order; e.g. 3 kept and 2 added signal rows 3 to
        // 4.
        const int first = static_cast<int>(rows.size());
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(rows));
        endInsertRows();
    }
}

QString ProgramsTableModel::RowText(int row) const
{
    // An out-of-range row gives an empty string.
    if (row < 0 || row >= rowCount())
        return {};
    QStringList cells;
    for (int column = 0; column < ColumnCount; ++column)
        cells << Text(rows[static_cast<std::size_t>(row)], column);
    return cells.join(QLatin1Char('\t'));
}

int ProgramsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int ProgramsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ProgramsTableModel::Text(const ProgramTrafficRow& row, int column) const
{
    switch (column) {
    case Program: return QString::fromLocal8Bit(row.program);
    // A pid of 0 or less shows an empty cell.
    case Pid: return row.pid > 0 ? QString::number(row.pid) : QString();
    case User: return QString::fromLocal8Bit(row.user);
    case PacketsIn: return QString::number(row.packetsIn);
    case PacketsOut: return QString::number(row.packetsOut);
    case BytesIn: return QString::number(row.bytesIn);
    case BytesOut: return QString::number(row.bytesOut);
    case Rate: return QString::number(row.bytesLastSecond);
    case Peers: return QString::number(row.peers);
    case LastSeen:
        // lastSeenNs is taken as nanoseconds since the epoch: dividing by 1'000'000 gives
        // milliseconds, shown as the local time of day. A value of 0 or less shows empty.
        return row.lastSeenNs > 0
                   ? QDateTime::fromMSecsSinceEpoch(row.lastSeenNs / 1'000'000).toString(QStringLiteral("HH:mm:ss"))
                   : QString();
    default: return {};
    }
}

QVariant ProgramsTableModel::SortValue(const ProgramTrafficRow& row, int column) const
{
    switch (column) {
    case Pid: return row.pid;
    case PacketsIn: return static_cast<qulonglong>(row.packetsIn);
    case PacketsOut: return static_cast<qulonglong>(row.packetsOut);
    case BytesIn: return static_cast<qulonglong>(row.bytesIn);
    case BytesOut: return static_cast<qulonglong>(row.bytesOut);
    case Rate: return static_cast<qulonglong>(row.bytesLastSecond);
    case Peers: return static_cast<qulonglong>(row.peers);
    case LastSeen: return static_cast<qlonglong>(row.lastSeenNs);
    // Program and User sort by their lowercased text.
    default: return Text(row, column).toLower();
    }
}

QVariant ProgramsTableModel::data(const QModelIndex& index, int role) const
{
    // The column is not checked here; Text and SortValue give an empty value for an unknown one.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ProgramTrafficRow& row = rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return Text(row, index.column());
    if (role == Qt::UserRole)
        return SortValue(row, index.column());
    // Program and User keep the default alignment; every other column is right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() != Program && index.column() != User)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ProgramsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[ColumnCount] = {"Program",  "PID",       "User",    "Packets In", "Packets Out",
                                                    "Bytes In", "Bytes Out", "Bytes/s", "Peers",      "Last Seen"};
    // An out-of-range section gives an invalid QVariant.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

}  // namespace trawlet
