#include "ui/ReportCellDelegate.h"

#include <QApplication>
#include <QPainter>

#include "ui/ReportListModel.h"

namespace trawlet {

ReportCellDelegate::ReportCellDelegate(ReportListModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows(rows)
{
}

void ReportCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ReportListModel::CellLayout* cell = index.model() == &rows ? rows.LayoutOf(index) : nullptr;
    if (cell == nullptr) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Background, selection and focus as the style draws them; the text is ours.
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The same margins and elision the style would apply to the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    if (area.width() <= 0)
        return;
    if (opt.font != laidOutFont) {
        laidOutFont = opt.font;
        ++fontSerial;
    }
    if (cell->width != area.width() || cell->fontSerial != fontSerial) {
        cell->text.setTextFormat(Qt::PlainText);
        cell->text.setText(opt.fontMetrics.elidedText(text, opt.textElideMode, area.width()));
        cell->text.prepare(QTransform(), opt.font);
        cell->width = area.width();
        cell->fontSerial = fontSerial;
    }

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    const qreal width = cell->text.size().width();
    qreal x = area.left();
    if (opt.displayAlignment & Qt::AlignRight)
        x = area.right() + 1 - width;
    else if (opt.displayAlignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - width) / 2;
    const qreal y = area.top() + (area.height() - opt.fontMetrics.height()) / 2.0;
    painter->setClipRect(area);
    painter->drawStaticText(QPointF(x, y), cell->text);
    painter->restore();
}

}  // namespace trawlet
