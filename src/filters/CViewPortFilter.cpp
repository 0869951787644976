/*
 * Maps the port pane's rows onto the document's port rule list, turning typed text into a port
 * number before any rule sees it.
 */
#include "filters/CViewPortFilter.h"

#include <cerrno>
#include <cstdlib>

#include "filters/FilterSet.h"

namespace trawlet {

std::optional<std::uint16_t> ReadPort(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    // No end pointer is asked for, so trailing text is ignored: "80abc" reads 80 and "abc" reads
    // 0.
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    // Wrapping 70000 round to 4464 would quietly filter a port nobody typed.
    if (errno == ERANGE || value < 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

CViewPortFilter::CViewPortFilter(QWidget* parent, CCreateContext* context)
    : CRuleListView(parent, context, QStringLiteral("Port Filters"), QStringLiteral("Port"))
{
    RebuildRows();
}

QStringList CViewPortFilter::RuleTexts() const
{
    QStringList texts;
    for (std::size_t i = 0; i < Filters().portRules.Count(); ++i)
        texts << QString::number(Filters().portRules.RuleAt(i)->port);
    return texts;
}

void CViewPortFilter::RemoveRule(const QString& rowText)
{
    // A row text that reads as no port removes nothing.
    if (const std::optional<std::uint16_t> port = ReadPort(rowText))
        Filters().portRules.Remove(*port);
}

std::optional<QString> CViewPortFilter::EditRule(int row, const QString& typed)
{
    const std::optional<std::uint16_t> port = ReadPort(typed);
    if (!port || row < 0 || !Filters().portRules.Edit(static_cast<std::size_t>(row), *port, 1))
        return std::nullopt;
    // The row shows the number as stored, so " 080" becomes "80", the same text RuleTexts writes
    // for that rule later.
    return QString::number(*port);
}

std::optional<QString> CViewPortFilter::AddCatchAll()
{
    if (!Filters().portRules.Add(0, 1))
        return std::nullopt;
    return QStringLiteral("0");
}

}  // namespace trawlet
