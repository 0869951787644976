/*
 * Maps the IP pane's rows onto the document's IP rule list: rows show each stored pattern text,
 * and every edit or addition stores a pass value of 1.
 */
#include "filters/CViewIPFilter.h"

#include "filters/FilterSet.h"

namespace trawlet {

namespace {

// Patterns cross between QString and the rule list in the local 8-bit encoding, the same one
// RuleTexts decodes with, so a row's text finds its rule again.
std::string Bytes(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

}  // namespace

CViewIPFilter::CViewIPFilter(QWidget* parent, CCreateContext* context)
    : CRuleListView(parent, context, QStringLiteral("IP Filters"), QStringLiteral("IP Address"))
{
    RebuildRows();
}

QStringList CViewIPFilter::RuleTexts() const
{
    QStringList texts;
    for (std::size_t i = 0; i < Filters().ipRules.Count(); ++i)
        texts << QString::fromLocal8Bit(Filters().ipRules.PatternAt(i).c_str());
    return texts;
}

void CViewIPFilter::RemoveRule(const QString& rowText)
{
    Filters().ipRules.Remove(Bytes(rowText));
}

std::optional<QString> CViewIPFilter::EditRule(int row, const QString& typed)
{
    if (row < 0 || !Filters().ipRules.Edit(static_cast<std::size_t>(row), Bytes(typed), 1))
        return std::nullopt;
    return typed;
}

std::optional<QString> CViewIPFilter::AddCatchAll()
{
    if (!Filters().ipRules.Add("*.*.*.*", 1))
        return std::nullopt;
    return QStringLiteral("*.*.*.*");
}

}  // namespace trawlet
