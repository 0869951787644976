#pragma once

#include <QFont>
#include <QWidget>

namespace trawlet {

// Base of every pane: a 20-pixel title strip (button face, raised frame, the
// title centred) and, for panes whose body is one control, that control
// placed below the strip on every resize.
class CPaneView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitleHeight = 20;

    CPaneView(QWidget* parent, const QString& title);

    const QString& Title() const { return title; }
    // The font every pane gives its child controls.
    static QFont ControlFont();
    // A font of `family` whose cell (ascent plus descent) is `height` pixels,
    // the way the height of a Windows font is meant.
    static QFont FontWithCellHeight(const QString& family, int height);

protected:
    void SetBody(QWidget* body);
    virtual void OnDraw(QPainter& painter);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title;
    QWidget* body = nullptr;
};

}  // namespace trawlet
