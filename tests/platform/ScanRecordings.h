#pragma once

// Scan results recorded from real drivers (and a few derived from them, each
// with one stated change), read at run time from the shared test data: hex
// bytes of one NL80211_CMD_NEW_SCAN_RESULTS message a file, "#" lines saying
// what it holds and whether the netlink header was recorded with it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trawlet::test {

struct ScanRecording {
    std::string id;    // the file name without ".hex"
    std::string what;  // the recording's own description
    // The message without its netlink header: the generic netlink header, then the attributes.
    std::vector<std::uint8_t> payload;
};

// Where the recordings are; the directory need not exist.
std::filesystem::path ScanRecordingsDirectory();

// Every recording under the directory, by id; empty when there is none.
std::vector<ScanRecording> LoadScanRecordings();

// One recording by id ("pyroute2-1", "derived-ibss"); an empty payload when it is missing.
ScanRecording LoadScanRecording(const std::string& id);

}  // namespace trawlet::test
