#pragma once

#include <string>

#include "packets/CapturedPacket.h"

namespace trawlet {

// The payload as text: every byte as it is, zero bytes shown as the digit 0.
std::string AsciiDumpText(const PacketPayload& payload);

// The payload as lines of `bytesPerLine` bytes: uppercase hex pairs, the
// short last line padded so the "|" separator keeps its column, then the
// printable characters (others as "."), each line ending in CR LF.
// A width that leaves no room still gives one byte per line.
std::string HexDumpText(const PacketPayload& payload, int bytesPerLine);

// How many bytes of hex dump fit in a view `width` pixels wide.
int HexBytesPerLine(int width);

}  // namespace trawlet
