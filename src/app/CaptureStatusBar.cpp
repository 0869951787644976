/*
 * Builds the capture status bar from six labels and fills their texts from a CaptureCounters
 * snapshot. The constructor adds the labels in a fixed order and shows the default counters.
 * SetCounters stores each snapshot and rewrites every label, and FieldTexts reads back the labels
 * that are not hidden, in the same order.
 */
#include "app/CaptureStatusBar.h"

#include <QLabel>

#include <algorithm>

namespace trawlet {

namespace {

QString Count(std::uint64_t n)
{
    return QString::number(static_cast<qulonglong>(n));
}

// Whole packets a second; a rate that is not a number, or not above zero, shows as 0.
QString Rate(double perSecond)
{
    return perSecond > 0 ? QString::number(perSecond, 'f', 0) : QStringLiteral("0");
}

}  // namespace

CaptureStatusBar::CaptureStatusBar(QWidget* parent)
    : QStatusBar(parent), seen(new QLabel(this)), listed(new QLabel(this)), kernelDropped(new QLabel(this)),
      perSecond(new QLabel(this)), paused(new QLabel(QStringLiteral("Paused"), this)), networks(new QLabel(this))
{
    setSizeGripEnabled(false);
    setAccessibleName(QStringLiteral("Capture status"));
    // The order of this list is the left-to-right order of the fields, and FieldTexts walks the
    // same list.
    for (QLabel* field : {seen, listed, kernelDropped, perSecond, paused, networks})
        addWidget(field);
    // counters still holds its defaults here, so the bar starts at zeros with Paused hidden.
    SetCounters(counters);
}

void CaptureStatusBar::SetCounters(const CaptureCounters& now)
{
    counters = now;
    seen->setText(QStringLiteral("Seen: ") + Count(now.seen));
    listed->setText(QStringLiteral("Listed: ") + Count(now.listed));
    kernelDropped->setText(QStringLiteral("Dropped by kernel: ") + Count(now.kernelDropped));
    perSecond->setText(QStringLiteral("Per second: ") + Rate(now.perSecond));
    paused->setVisible(now.paused);
    // A negative network count shows as 0: -3 gives "Networks: 0".
    networks->setText(QStringLiteral("Networks: ") + QString::number(std::max(now.networks, 0)));
}

QStringList CaptureStatusBar::FieldTexts() const
{
    QStringList texts;
    for (const QLabel* field : {seen, listed, kernelDropped, perSecond, paused, networks}) {
        // isHidden, unlike isVisible, gives the right texts before the bar is ever shown; of these
        // labels, only Paused is hidden by this class.
        if (!field->isHidden())
            texts << field->text();
    }
    return texts;
}

}  // namespace trawlet
