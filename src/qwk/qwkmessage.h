// Writing message records in the QWK message layout: a 128-byte header block, then the text blocks.
#pragma once

#include <cstdint>
#include <string>

#include "qwk/layout.h"

// The header fields a generator fills; text fields are cut or blank-padded to their widths.
struct MessageFields {
  int32_t number = 0;
  std::string date;        // "MM-DD-YY"
  std::string time;        // "HH:MM"
  std::string to;
  std::string from;
  std::string subject;
  int32_t reference = 0;   // number of the message replied to; 0 leaves the field blank
  uint16_t conference = 0;
  uint16_t logicalNumber = 0;
};

// The number of text blocks that hold `length` bytes of text.
inline int64_t textBlocksFor(size_t length) { return static_cast<int64_t>((length + BLOCK_SIZE - 1) / BLOCK_SIZE); }

// Appends one record to out: its header with the block count of the text, then the text (code page
// 437 bytes, lines ended by 0xE3) blank-padded to whole blocks.
void appendMessage(std::string& out, const MessageFields& fields, const std::string& text);
