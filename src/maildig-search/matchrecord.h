// A matching message as the writers see it, and the readings of its header and text they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "qwk/headerfields.h"

struct MessageLinks;

// A conference of a packet searched where it lies: the packet's file as given, its BBS ID, the board's
// directory and the conference's file that an import of it makes, and the conference as CONTROL.DAT
// names it.
struct PacketPlace {
  std::string file;        // the shell's, taken as UTF-8
  std::string bbsId;       // code page 437, as CONTROL.DAT gives it
  std::string directory;   // ASCII
  std::string conference;  // code page 437; "Conference N" where CONTROL.DAT gives no name
  uint16_t number = 0;
  std::string fileName;    // ASCII: C0001.MSG
};

struct MatchRecord {
  const BoardEntry* board;            // nullptr for a FILE of the command line
  const ConferenceEntry* conference;  // nullptr for a FILE of the command line
  std::string_view file;              // the path as config.qwk composes it, or FILE as given
  int64_t offset;                     // of the header block in the file
  const uint8_t* header;              // the header block
  const uint8_t* text;                // the text, NUL-terminated; nullptr when it was not read
  const MessageLinks* links;          // its ids, for the exports that write them (threads.h)
  const PacketPlace* packet = nullptr;  // for a conference of a packet, in place of board and conference
  bool fileNamed = false;               // a FILE among several, named on each line
};

// The message number of header bytes 1-7 (blanks around the digits allowed), or -1 when there is none.
int64_t messageNumber(const uint8_t* header);
// The number of the message replied to, read the same way from its field; -1 when there is none.
int64_t referenceNumber(const uint8_t* header);

// The lines of a text, each without its line end (0xE3). Blank lines are kept; the blanks after the
// last line end are the padding of the last block, not a line.
std::vector<std::string_view> textLines(const uint8_t* text);
