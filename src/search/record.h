// The two buffers that hold the record read last, and the rules by which the program reads a record in
// the QWK layout (qwk/layout.h).
#pragma once

#include <cstdint>

#include "qwk/headerfields.h"
#include "qwk/recordrule.h"

// One header block.
struct MessageHeader {
  uint8_t bytes[BLOCK_SIZE];
};

// The record the program read last, on its one thread: the header fields of the form point into the
// header, and the text is the text field's buffer. No other thread may use them. The scan engine's
// buffers are each scan state's own (search/scanstate.h), and maildig-search, whose workers scan side
// by side, reads the records it writes out into buffers of its own (readRecord).
extern MessageHeader messageHeader;
// Its text blocks read in full, then a NUL.
extern uint8_t messageText[MESSAGE_TEXT_SIZE];

// Reads the header block at offset into `header`; a header cut short by the end of the file reads as
// blanks after its last byte, and the result is false.
bool readHeader(int fd, int64_t offset, MessageHeader& header);

// Reads the record whose header starts at offset into `header` and `text`, by the rules above. The
// text ends after the last block read in full; a header cut short by the end of the file reads as
// blanks after its last byte, and gives an empty text and the result false.
bool readRecord(int fd, int64_t offset, MessageHeader& header, uint8_t (&text)[MESSAGE_TEXT_SIZE]);

// readHeader and readRecord into messageHeader and messageText.
bool readHeaderAt(int fd, int64_t offset);
void readRecordAt(int fd, int64_t offset);
