#include "app/CViewDoc.h"

#include "packets/CViewPacketInfo.h"

namespace trawlet {

CViewDoc* theDocument = nullptr;

CViewDoc::CViewDoc()
{
    theDocument = this;
    AddDefaultRules(filters);
}

CViewDoc::~CViewDoc()
{
    // A callback that still ran after this point would find no document
    // rather than a freed one.
    if (theDocument == this)
        theDocument = nullptr;
}

void CViewDoc::ShowPacketAt(std::int32_t position)
{
    auto* info = qobject_cast<CViewPacketInfo*>(Lookup("CPacketInfo"));
    if (info == nullptr)
        return;
    const CapturedPacket packet = packetStore ? packetStore->GetAt(position) : CapturedPacket{};
    info->ShowPacket(&packet);
}

}  // namespace trawlet
