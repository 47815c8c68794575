// The record buffers and the rules for reading a record.
#include "search/record.h"

#include <cstring>

#include "base/readat.h"

// Reads a record in two steps, header block first, because the layout taken from it sets how much
// text follows.
MessageHeader messageHeader;
uint8_t messageText[MESSAGE_TEXT_SIZE];

bool readHeader(int fd, int64_t offset, MessageHeader& header) {
  const size_t got = readAt(fd, header.bytes, BLOCK_SIZE, offset);
  if (got == BLOCK_SIZE) return true;
  // Overwrites what an earlier record left in the buffer; with got 0 the whole header turns blank.
  memset(header.bytes + got, ' ', BLOCK_SIZE - got);
  return false;
}

bool readRecord(int fd, int64_t offset, MessageHeader& header, uint8_t (&text)[MESSAGE_TEXT_SIZE]) {
  if (!readHeader(fd, offset, header)) {
    text[0] = '\0';
    return false;
  }
  const RecordLayout layout = recordLayout(header.bytes);
  const size_t read = readAt(fd, text, static_cast<size_t>(layout.textBlocks) * BLOCK_SIZE, offset + BLOCK_SIZE);
  // Rounds down to whole blocks: with 128-byte blocks, 300 bytes read put the NUL at 256.
  text[(read / BLOCK_SIZE) * BLOCK_SIZE] = '\0';
  return true;
}

bool readHeaderAt(int fd, int64_t offset) { return readHeader(fd, offset, messageHeader); }

void readRecordAt(int fd, int64_t offset) { readRecord(fd, offset, messageHeader, messageText); }
