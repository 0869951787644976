/*
 * Reads recorded scan messages from hex text files for the tests. Load turns one file into a
 * ScanRecording: lines starting with "#" carry the description and the framing flag, and every
 * other line adds hex bytes. When the netlink header was recorded, Load strips it so that every
 * payload begins at the generic netlink header. LoadScanRecordings collects every ".hex" file
 * under the directory, and LoadScanRecording finds one file by id.
 */
#include "ScanRecordings.h"

#include <linux/netlink.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace trawlet::test {

namespace {

ScanRecording Load(const std::filesystem::path& file)
{
    ScanRecording recording;
    recording.id = file.stem().string();
    std::ifstream in(file);
    std::string line;
    bool withNetlinkHeader = false;
    std::vector<std::uint8_t> bytes;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) {
            // Only the first "# what " line counts; substr(7) drops exactly that seven-character
            // prefix.
            if (line.starts_with("# what ") && recording.what.empty())
                recording.what = line.substr(7);
            if (line.starts_with("# framing nlmsg"))
                withNetlinkHeader = true;
            continue;
        }
        std::istringstream hex(line);
        unsigned value = 0;
        // Each whitespace-separated token is read as hex, and reading stops at the first token
        // that is not hex.
        while (hex >> std::hex >> value)
            bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (withNetlinkHeader) {
        // Keep what the header says is the message; a recording that does not
        // agree with its own header is no recording.
        nlmsghdr header{};
        // A file too short to hold a header, or whose header length does not fit, comes back with
        // an empty payload, which callers treat as missing.
        if (bytes.size() < NLMSG_HDRLEN)
            return recording;
        std::memcpy(&header, bytes.data(), sizeof header);
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > bytes.size())
            return recording;
        // nlmsg_len includes the header: with 60 bytes read and nlmsg_len 56, the payload is bytes
        // 16 to 55, so 40 bytes, and the trailing 4 are dropped.
        bytes = std::vector<std::uint8_t>(bytes.begin() + NLMSG_HDRLEN, bytes.begin() + header.nlmsg_len);
    }
    recording.payload = std::move(bytes);
    return recording;
}

}  // namespace

std::filesystem::path ScanRecordingsDirectory()
{
    return TRAWLET_SCAN_RECORDINGS;
}

std::vector<ScanRecording> LoadScanRecordings()
{
    std::vector<ScanRecording> recordings;
    // The error_code overload keeps a missing directory from throwing, so the list is just empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ScanRecordingsDirectory(), error)) {
        if (entry.path().extension() == ".hex")
            recordings.push_back(Load(entry.path()));
    }
    // Sorting by id makes the order independent of directory iteration.
    std::sort(recordings.begin(), recordings.end(),
              [](const ScanRecording& a, const ScanRecording& b) { return a.id < b.id; });
    return recordings;
}

ScanRecording LoadScanRecording(const std::string& id)
{
    // "recorded" is searched before "derived", and the first file found wins.
    for (const char* folder : {"recorded", "derived"}) {
        const auto file = ScanRecordingsDirectory() / folder / (id + ".hex");
        if (std::filesystem::exists(file))
            return Load(file);
    }
    return {id, {}, {}};
}

}  // namespace trawlet::test
