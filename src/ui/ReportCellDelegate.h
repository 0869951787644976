#pragma once

#include <QHash>
#include <QMargins>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <vector>

class QStyle;
class QTreeView;

namespace trawlet {

class ReportListModel;

// Paints the cells of a report list from text laid out once per cell:
// shaping and eliding a cell's text is by far the dearest part of a
// repaint, and a list under a flood repaints the same rows many times. The
// layout is kept with the row and made again only when the cell's text, its
// column's width or the font change; a text that recurs in a column (a
// protocol, an address, a port) is laid out once for all its rows.
//
// A row that is neither selected, current nor under the mouse is painted
// text only, without the style's per-cell work, once the style has been
// seen to draw nothing else for such a cell. Editing is QStyledItemDelegate's.
class ReportCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    ReportCellDelegate(ReportListModel& rows, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Every row is one line in the list's font, so its height is measured
    // once per font and style. The width of a cell's text is measured only
    // while the view sizes a column to its contents (SetMeasuringWidths).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void SetMeasuringWidths(bool on) { measuringWidths = on; }

    // Paints a plain row (not selected, not current, not hovered where the
    // style shows hovering): `option` is the row's, as the view gives it to
    // drawRow. False, having painted nothing, when the style draws anything
    // besides the text for such a cell: the view then paints the row itself.
    bool PaintPlainRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       const QTreeView& view) const;
    // Whether the style shows the row under the mouse (as found by the last
    // PaintPlainRow).
    bool StyleShowsHover() const { return plainLook.hoverDrawn; }

private:
    // Where a column's text goes inside its cell, for one cell size, style and font.
    struct TextMargins {
        const QStyle* style = nullptr;
        QSize size;
        int fontSerial = -1;
        QMargins margins;
    };
    // What the style draws for a plain cell, found by drawing one.
    struct PlainLook {
        const QStyle* style = nullptr;
        qint64 palette = 0;
        int state = -1;
        bool nothingDrawn = false;
        bool hoverDrawn = true;
    };
    // Texts laid out lately in one column, for one width and font.
    struct ColumnTexts {
        int width = -1;
        int fontSerial = -1;
        QHash<QString, QStaticText> laidOut;
    };

    void NoteFont(const QFont& font) const;
    QRect TextArea(QStyle* style, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& cellRect) const;
    bool StyleDrawsNothing(QStyle* style, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void DrawText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QRect& area) const;

    ReportListModel& rows;
    bool measuringWidths = false;
    mutable QFont laidOutFont;
    mutable int fontSerial = 0;                    // counts font changes; a layout made for another is stale
    mutable std::vector<TextMargins> textMargins;  // per column
    mutable std::vector<ColumnTexts> columnTexts;  // per column
    mutable PlainLook plainLook;
    mutable const QStyle* heightStyle = nullptr;
    mutable int heightFontSerial = -1;
    mutable int rowHeight = 0;
};

}  // namespace trawlet
