#pragma once

#include <QStyledItemDelegate>

namespace trawlet {

class ReportListModel;

// Paints the cells of a report list from text laid out once per cell:
// shaping and eliding a cell's text is by far the dearest part of a
// repaint, and a list under a flood repaints the same rows many times. The
// layout is kept with the row and made again only when the cell's text, its
// column's width or the font change. Editing is QStyledItemDelegate's.
class ReportCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    ReportCellDelegate(ReportListModel& rows, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ReportListModel& rows;
    mutable QFont laidOutFont;
    mutable int fontSerial = 0;  // counts font changes; a layout made for another is stale
};

}  // namespace trawlet
