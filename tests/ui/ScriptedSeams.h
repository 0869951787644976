#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "app/CViewDoc.h"
#include "support/ScriptedDeviceControl.h"

namespace trawlet::test {

// A capture source that refuses as a helper would, with `error`.
class RefusedCapture final : public CaptureSource {
public:
    explicit RefusedCapture(int error) : error(error) {}
    int Open(bool, int& reason) override
    {
        reason = error;
        return -1;
    }
    int ReadStatistics(std::uint32_t&, std::uint32_t&) override { return error; }
    void Finish() override {}
    void Abandon(const std::string&, bool) override {}

private:
    const int error;
};

// The document's seams as every UI test starts from them: no local address,
// no box shown, no file chosen for a save or an open, a Wi-Fi driver without adapters, capture refused, notices
// dropped, a user "tester" running from a source tree. No test reaches a real nl80211 or packet socket unless it sets
// that seam.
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
    seams.captureSource = [] { return std::make_shared<test::RefusedCapture>(EPERM); };
    seams.notice = [](const std::string&) {};
    seams.windowNotice = [](const std::string&) {};
    seams.captureAccess = [] { return CaptureAccess{"tester", Installation::SourceTree}; };
    seams.saveFileName = [](const std::string&) { return std::string(); };
    seams.openFileName = [] { return std::string(); };
    return seams;
}

}  // namespace trawlet::test
