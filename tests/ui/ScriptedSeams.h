#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "app/CViewDoc.h"
#include "support/ScriptedDeviceControl.h"

namespace trawlet::test {

// The document's seams as every UI test starts from them: no local address,
// no box shown, no file chosen for a save, a Wi-Fi driver without adapters, packet sockets refused. No
// test reaches a real nl80211 or packet socket unless it sets that seam.
inline CViewDoc::Seams ScriptedSeams()
{
    CViewDoc::Seams seams;
    seams.localAddresses = [] { return std::string(); };
    seams.messageBox = [](const std::string&, const std::string&) {};
    seams.wifiDevice = [] {
        auto scripted = std::make_unique<ScriptedDeviceControl>();
        scripted->FailUnscripted(ENODEV);
        return std::make_unique<NdisuioDevice>(std::move(scripted));
    };
    seams.packetSockets = [](int, int& error) {
        error = EPERM;
        return -1;
    };
    seams.socketsOpened = [] {};
    seams.saveFileName = [](const std::string&) { return std::string(); };
    return seams;
}

}  // namespace trawlet::test
