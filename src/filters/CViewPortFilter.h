#pragma once

#include <cstdint>

#include "filters/CRuleListView.h"

namespace trawlet {

// Reads a port the way atoi reads a number (leading blanks, a sign, digits;
// no digits give 0). Numbers outside 0 to 65535 are no port: nullopt.
std::optional<std::uint16_t> ReadPort(const QString& text);

// "Port Filters": the port rules as numbers; every rule made here passes.
class CViewPortFilter final : public CRuleListView {
    Q_OBJECT

public:
    CViewPortFilter(QWidget* parent, CCreateContext* context);

protected:
    QStringList RuleTexts() const override;
    void RemoveRule(const QString& rowText) override;
    std::optional<QString> EditRule(int row, const QString& typed) override;
    std::optional<QString> AddCatchAll() override;
};

}  // namespace trawlet
