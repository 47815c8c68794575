// The message record format (QWK message layout) and the two buffers that hold one record.
#pragma once

#include <cstdint>

constexpr int BLOCK_SIZE = 128;
constexpr uint8_t LINE_END = 0xE3;
constexpr int MESSAGE_TEXT_SIZE = 16384;  // 127 text blocks and the NUL that ends the text

// Offsets of the header fields the program reads, from the start of the header block.
constexpr int HEADER_DATE = 8;          // 8 bytes, shown in the date field
constexpr int HEADER_TIME = 16;         // 5 bytes, shown in the time field
constexpr int HEADER_TO = 21;           // 25 bytes, the addressee
constexpr int HEADER_FROM = 46;         // 25 bytes, the sender
constexpr int HEADER_SUBJECT = 71;      // 25 bytes
constexpr int HEADER_BLOCK_COUNT = 116; // 6 bytes, ASCII decimal: blocks of the record, the header's included
constexpr int BLOCK_COUNT_LENGTH = 6;

// One header block; the header fields of the form point into it.
struct MessageHeader {
  uint8_t bytes[BLOCK_SIZE];
};
extern MessageHeader messageHeader;

// The text of the message read last: its text blocks read in full, then a NUL.
extern uint8_t messageText[MESSAGE_TEXT_SIZE];
