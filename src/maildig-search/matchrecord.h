// A matching message as the writers see it, and the readings of its header and text they share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "description.h"
#include "qwk/headerfields.h"

struct MessageLinks;

struct MatchRecord {
  const ConferenceDescription* conference;  // nullptr for a FILE of the command line
  std::string_view file;                    // the path as config.qwk composes it, or FILE as given
  int64_t offset;                     // of the header block in the file
  const uint8_t* header;              // the header block
  const uint8_t* text;                // the text, NUL-terminated; nullptr when it was not read
  const MessageLinks* links;          // its ids, for the exports that write them (threads.h)
};

// The message number of header bytes 1-7 (blanks around the digits allowed), or -1 when there is none.
int64_t messageNumber(const uint8_t* header);
// The number of the message replied to, read the same way from its field; -1 when there is none.
int64_t referenceNumber(const uint8_t* header);

// The lines of a text, each without its line end (0xE3). Blank lines are kept; the blanks after the
// last line end are the padding of the last block, not a line.
std::vector<std::string_view> textLines(const uint8_t* text);
