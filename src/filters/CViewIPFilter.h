#pragma once

#include "filters/CRuleListView.h"

namespace trawlet {

// "IP Filters": the IP rules as patterns; every rule made here passes.
class CViewIPFilter final : public CRuleListView {
    Q_OBJECT

public:
    CViewIPFilter(QWidget* parent, CCreateContext* context);

protected:
    QStringList RuleTexts() const override;
    void RemoveRule(const QString& rowText) override;
    std::optional<QString> EditRule(int row, const QString& typed) override;
    std::optional<QString> AddCatchAll() override;
};

}  // namespace trawlet
