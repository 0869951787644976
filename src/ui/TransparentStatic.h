#pragma once

#include <QLabel>

namespace trawlet {

// A text label that paints its text and nothing else, so the parent's
// background shows through. A label for the accessibility tree, whose
// buddy (QLabel::setBuddy) is the control it names.
class TransparentStatic final : public QLabel {
    Q_OBJECT

public:
    explicit TransparentStatic(QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

    void SetWindowText(const QString& text);
    QString GetWindowText() const { return text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace trawlet
