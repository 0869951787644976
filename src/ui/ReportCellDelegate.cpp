/*
 * Paints report cells with the style for background, selection and focus and its own cached
 * layouts for the text. Outside their fallbacks, paint and PaintPlainRow both go through NoteFont,
 * then TextArea for where the text sits in a cell, then DrawText, which takes the layout kept with
 * the row in the model or a recent one from its column. Every cache is stamped with the font
 * serial NoteFont keeps, so a font change makes them all stale at once. PaintPlainRow only paints
 * once StyleDrawsNothing, by drawing a blank cell into an image, has found the style adds nothing
 * to a plain row.
 */
#include "ui/ReportCellDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <algorithm>

#include "ui/ReportListModel.h"

namespace trawlet {

namespace {

// Texts kept per column: a flood of one kind of traffic repeats a few
// protocols, addresses and ports; a column of unique texts (a row number)
// only churns through them.
constexpr qsizetype kColumnTextsKept = 256;

QPalette::ColorGroup GroupOf(QStyle::State state)
{
    if (!(state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

ReportCellDelegate::ReportCellDelegate(ReportListModel& rows, QObject* parent) : QStyledItemDelegate(parent), rows(rows)
{
}

void ReportCellDelegate::NoteFont(const QFont& font) const
{
    // A font differing from the last one seen bumps the serial rather than clearing each cache.
    if (font != laidOutFont) {
        laidOutFont = font;
        ++fontSerial;
    }
}

QRect ReportCellDelegate::TextArea(QStyle* style, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QRect& cellRect) const
{
    const auto column = static_cast<std::size_t>(index.column());
    if (textMargins.size() <= column)
        textMargins.resize(column + 1);
    TextMargins& known = textMargins[column];
    // Keyed by column, cell size, style and font only, so every row of a column with the same
    // height shares one set of margins.
    if (known.style != style || known.size != cellRect.size() || known.fontSerial != fontSerial) {
        // The same margins and place the style gives a cell's text; they
        // depend on the cell's size, not on its text.
        QStyleOptionViewItem opt = option;
        opt.rect = cellRect;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = option.widget;
        // A horizontal margin on each side inside the style's text rectangle, as much as the focus
        // frame's margin plus one.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
        known.style = style;
        known.size = cellRect.size();
        known.fontSerial = fontSerial;
        // Stored as distances from each edge of the cell: a 100 by 20 cell at x 0 whose text area
        // runs from x 4 to 95 keeps 4 on the left and 4 on the right, so any cell of that size
        // gets the same area wherever it is.
        known.margins = QMargins(area.left() - cellRect.left(), area.top() - cellRect.top(),
                                 cellRect.right() - area.right(), cellRect.bottom() - area.bottom());
    }
    return cellRect.marginsRemoved(known.margins);
}

void ReportCellDelegate::DrawText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const QRect& area) const
{
    // A cell with no layout in the model is left without text.
    ReportListModel::CellLayout* cell = rows.LayoutOf(index);
    if (cell == nullptr)
        return;
    if (cell->width != area.width() || cell->fontSerial != fontSerial) {
        const auto column = static_cast<std::size_t>(index.column());
        if (columnTexts.size() <= column)
            columnTexts.resize(column + 1);
        ColumnTexts& recent = columnTexts[column];
        // The column's recent texts were laid out for one width and font; any change empties them.
        if (recent.width != area.width() || recent.fontSerial != fontSerial) {
            recent.laidOut.clear();
            recent.width = area.width();
            recent.fontSerial = fontSerial;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        // Keyed by the full text; the value may be an elided layout, right for this width only.
        const auto known = recent.laidOut.constFind(text);
        if (known != recent.laidOut.cend()) {
            cell->text = *known;
        } else {
            // Laid out once; elided (and laid out again) only when it does not fit.
            cell->text = QStaticText();
            cell->text.setTextFormat(Qt::PlainText);
            cell->text.setText(text);
            cell->text.prepare(QTransform(), option.font);
            if (cell->text.size().width() > area.width()) {
                cell->text.setText(option.fontMetrics.elidedText(text, option.textElideMode, area.width()));
                cell->text.prepare(QTransform(), option.font);
            }
            // Full, the table is emptied at once rather than losing one entry at a time.
            if (recent.laidOut.size() >= kColumnTextsKept)
                recent.laidOut.clear();
            recent.laidOut.insert(text, cell->text);
        }
        cell->width = area.width();
        cell->fontSerial = fontSerial;
    }

    const qreal width = cell->text.size().width();
    qreal x = area.left();
    if (option.displayAlignment & Qt::AlignRight)
        x = area.right() + 1 - width;
    else if (option.displayAlignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - width) / 2;
    // Centred on the font's line height, not the laid-out text's, so the cells of a row share one
    // baseline.
    const qreal y = area.top() + (area.height() - option.fontMetrics.height()) / 2.0;
    // Replaces any clip set before, so each cell painted by PaintPlainRow clips to its own area;
    // callers save and restore the painter around this.
    painter->setClipRect(area);
    painter->drawStaticText(QPointF(x, y), cell->text);
}

void ReportCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row in its own font is rare: the stock painting, which leaves the
    // laid-out texts of the others alone.
    if (index.model() != &rows || rows.LayoutOf(index) == nullptr || index.data(Qt::FontRole).isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = StyleOf(opt);

    // Background, selection and focus as the style draws them; the text is ours.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    NoteFont(opt.font);
    const QRect area = TextArea(style, option, index, opt.rect);
    if (area.width() <= 0)
        return;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(GroupOf(opt.state),
                                      opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    DrawText(painter, opt, index, area);
    painter->restore();
}

QSize ReportCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // While measuring widths the stock hint measures each cell's text; otherwise the width is 0
    // and only the height counts.
    if (measuringWidths || index.model() != &rows)
        return QStyledItemDelegate::sizeHint(option, index);
    QStyle* style = StyleOf(option);
    NoteFont(option.font);
    if (style != heightStyle || fontSerial != heightFontSerial) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // One character stands for any single-line text, so the height holds for every row.
        opt.text = QStringLiteral("0");
        rowHeight = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), option.widget).height();
        heightStyle = style;
        heightFontSerial = fontSerial;
    }
    return {0, rowHeight};
}

bool ReportCellDelegate::StyleDrawsNothing(QStyle* style, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    // Only the enabled and active bits key the cached finding; selection, focus and hover are
    // cleared when probing, since a plain row has none.
    constexpr QStyle::State kPlainMask = QStyle::State_Enabled | QStyle::State_Active;
    const int state = static_cast<int>(option.state & kPlainMask);
    const qint64 palette = option.palette.cacheKey();
    if (plainLook.style == style && plainLook.palette == palette && plainLook.state == state)
        return plainLook.nothingDrawn;

    // A cell of this row drawn as the view and the style would draw it, on
    // a clear image, without its text: any pixel set is something more.
    auto drawsSomething = [&](QStyle::State extra) {
        QImage image(48, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem opt = option;
        opt.rect = image.rect();
        opt.state =
            (option.state & ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)) | extra;
        opt.showDecorationSelected = true;  // as a view that selects rows sets it
        opt.viewItemPosition = QStyleOptionViewItem::Middle;
        style->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, option.widget);
        initStyleOption(&opt, index);
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, option.widget);
        painter.end();
        const uchar* bits = image.constBits();
        // Transparent premultiplied pixels are all zero bytes, so any byte not zero was drawn by
        // the style.
        return std::any_of(bits, bits + image.sizeInBytes(), [](uchar b) { return b != 0; });
    };
    plainLook.style = style;
    plainLook.palette = palette;
    plainLook.state = state;
    plainLook.nothingDrawn = !drawsSomething(QStyle::State_None);
    // Probes the hover look too, so StyleShowsHover reads true until the first probe and the found
    // value after.
    plainLook.hoverDrawn = drawsSomething(QStyle::State_MouseOver);
    return plainLook.nothingDrawn;
}

bool ReportCellDelegate::PaintPlainRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                       const QTreeView& view) const
{
    if (index.model() != &rows || !index.isValid())
        return false;
    QStyle* style = StyleOf(option);
    if (!StyleDrawsNothing(style, option, index))
        return false;
    NoteFont(option.font);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(GroupOf(option.state), QPalette::Text));
    const QHeaderView* header = view.header();
    const int right = view.viewport()->width();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const int width = header->sectionSize(column);
        if (header->isSectionHidden(column) || width <= 0)
            continue;
        const int x = view.columnViewportPosition(column);
        if (x + width <= 0 || x >= right)
            continue;
        const QModelIndex cell = rows.index(index.row(), column);
        // Each cell's rectangle is its column's place across the row's own strip; the row option's
        // font and palette serve every cell.
        const QRect area = TextArea(style, option, cell, QRect(x, option.rect.y(), width, option.rect.height()));
        if (area.width() > 0)
            DrawText(painter, option, cell, area);
    }
    painter->restore();
    return true;
}

}  // namespace trawlet
