#pragma once

#include <ctime>
#include <string>

#include "packets/CapturedPacket.h"

namespace trawlet {

class PacketStore;

// The text of one log entry as it lands in the file: every line feed,
// payload bytes included, already written as carriage return + line feed.
std::string FormatPacketLogEntry(const CapturedPacket& packet, const std::tm& localTime);

// When the store's logging is on, formats the packet's entry here, on the
// receive thread, and hands it to the store's log writer, which appends it.
// A file that cannot be written costs its entries and nothing else.
void LogPacket(PacketStore& store, const CapturedPacket* packet);

}  // namespace trawlet
