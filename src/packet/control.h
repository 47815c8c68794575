// CONTROL.DAT of a QWK packet: the board's name, the packet ID and the list of conferences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PacketConference {
  uint16_t number;
  std::string name;  // as the packet gives it, trailing blanks removed
};

struct ControlFile {
  std::string boardName;  // line 1
  std::string packetId;   // line 5 after the comma, blanks removed; empty when the line has no comma
  std::vector<PacketConference> conferences;  // in the order of the file, each number once
};

// Reads CONTROL.DAT (lines end in CR LF or LF). Line 11 holds the number of conferences minus 1; the
// list after it is either number and name lines in pairs or names alone, which are then numbered from
// 0. A list cut short by the end of the file keeps what it holds; lines after the list are ignored.
// Returns false, with `problem` set, when there is no conference count to read.
bool parseControl(std::string_view text, ControlFile& control, std::string& problem);

// The directory of a packet's board: the packet ID in capitals, blanks made underscores, characters
// other than [A-Z0-9_-] dropped, at most 8 left. An ID without a letter or digit is replaced by the
// packet's file name before its first dot, treated alike, and then by "PACKET".
std::string packetDirectory(std::string_view packetId, std::string_view packetPath);

// The file of conference `number` in its board's directory after an import: C0001.MSG for conference 1.
std::string conferenceFileName(uint16_t number);
