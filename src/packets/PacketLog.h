#pragma once

#include <ctime>
#include <string>

#include "packets/CapturedPacket.h"

namespace trawlet {

class PacketStore;

// The text of one log entry as it lands in the file: every line feed,
// payload bytes included, already written as carriage return + line feed.
std::string FormatPacketLogEntry(const CapturedPacket& packet, const std::tm& localTime);

// Appends one entry to the store's log file when the store's logging is on.
// The file is opened and closed for every entry; a file that cannot be
// opened or written costs that entry and nothing else.
void LogPacket(const PacketStore& store, const CapturedPacket* packet);

}  // namespace trawlet
