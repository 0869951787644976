#pragma once

#include <QWidget>

namespace trawlet {

// A text label that paints its text and nothing else, so the parent's
// background shows through.
class TransparentStatic final : public QWidget {
    Q_OBJECT

public:
    explicit TransparentStatic(QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

    void SetWindowText(const QString& text);
    QString GetWindowText() const { return text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
    Qt::Alignment alignment;
};

}  // namespace trawlet
