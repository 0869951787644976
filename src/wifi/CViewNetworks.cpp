#include "wifi/CViewNetworks.h"

#include "app/CViewDoc.h"
#include "ui/ReportListCtrl.h"
#include "wifi/NdisuioDevice.h"

namespace trawlet {

CViewNetworks::CViewNetworks(QWidget* parent, CCreateContext* context)
    : CPaneView(parent, QStringLiteral("Networks")),
      // The document's channel belongs to the monitor thread once it runs.
      channel(context && context->document ? context->document->NewWifiChannel() : std::make_unique<NdisuioDevice>()),
      list(new ReportListCtrl(this))
{
    list->setFont(ControlFont());
    list->setAccessibleName(QStringLiteral("Networks"));
    list->InsertColumns({{"#", 25}, {"Name", 175}});
    SetBody(list);

    // Filled once: adapters that come or go later are not shown.
    list->SetPlaceholderText(QStringLiteral("No wireless adapter found"));
    if (!channel)
        return;
    int number = 1;
    for (const AdapterBinding& binding : channel->EnumerateBindings()) {
        list->InsertItem(
            {QString::number(number++),
             QString::fromLocal8Bit(binding.description.data(), static_cast<qsizetype>(binding.description.size()))});
    }
    list->Flush();
}

// Here, where NdisuioDevice is complete; the list goes with the widget.
CViewNetworks::~CViewNetworks() = default;

}  // namespace trawlet
