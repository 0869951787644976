#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <vector>

#include "programs/ProgramTraffic.h"

namespace trawlet {

// The Programs window's rows: whatever the source gives at each Refresh,
// matched to the rows shown by program id, so a selection and the sort stay
// put while the numbers change. Sorting by a column sorts by its value
// (numbers as numbers), through Qt::UserRole.
class ProgramsTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using Source = std::function<std::vector<ProgramTrafficRow>()>;
    enum Column { Program, Pid, User, PacketsIn, PacketsOut, BytesIn, BytesOut, Rate, Peers, LastSeen, ColumnCount };

    explicit ProgramsTableModel(Source source, QObject* parent = nullptr);

    void Refresh();
    // The row as one line of text, cells separated by tabs.
    QString RowText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString Text(const ProgramTrafficRow& row, int column) const;
    QVariant SortValue(const ProgramTrafficRow& row, int column) const;

    Source source;
    std::vector<ProgramTrafficRow> rows;
};

}  // namespace trawlet
