// The record buffers and the rules for reading a record.
#include "search/record.h"

#include <algorithm>
#include <cstring>

#include "base/readat.h"

// A record's text ends in a NUL after its last full block, whichever way it is read. readRecord
// needs two reads, as the header says how long the text is; readRecordStart makes one read of a
// size the caller picks and reports whether that covered the text.
MessageHeader messageHeader;
uint8_t messageText[MESSAGE_TEXT_SIZE];

bool readHeader(int fd, int64_t offset, MessageHeader& header) {
  const size_t got = readAt(fd, header.bytes, BLOCK_SIZE, offset);
  if (got == BLOCK_SIZE) return true;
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
  // The division drops a partial block: 300 bytes read make 2 blocks, and the NUL goes to
  // text[256].
  text[(read / BLOCK_SIZE) * BLOCK_SIZE] = '\0';
  return true;
}

bool readRecordStart(int fd, int64_t offset, int32_t blocks, MessageHeader& header,
                     uint8_t (&text)[MESSAGE_TEXT_SIZE], bool* whole) {
  // Keeps the read within start, which holds a header and 127 blocks.
  blocks = std::min(blocks, MAX_TEXT_BLOCKS);
  uint8_t start[(MAX_TEXT_BLOCKS + 1) * BLOCK_SIZE];
  const size_t got = readAt(fd, start, static_cast<size_t>(blocks + 1) * BLOCK_SIZE, offset);
  memcpy(header.bytes, start, std::min<size_t>(got, BLOCK_SIZE));
  *whole = true;
  if (got < BLOCK_SIZE) {
    memset(header.bytes + got, ' ', BLOCK_SIZE - got);
    text[0] = '\0';
    return false;
  }
  const int32_t textBlocks = recordLayout(header.bytes).textBlocks;
  // With 5 text blocks and a limit of 3, wanted is 3 and *whole becomes false, unless fewer than 3
  // full blocks were there to read.
  const int32_t wanted = std::min(textBlocks, blocks);
  // The read may have run on into the next record, whose bytes must stay out of the text.
  const size_t read = std::min((got - BLOCK_SIZE) / BLOCK_SIZE, static_cast<size_t>(wanted)) * BLOCK_SIZE;
  memcpy(text, start + BLOCK_SIZE, read);
  text[read] = '\0';
  // A file that ends within the blocks read ends readRecord's text there too.
  *whole = wanted == textBlocks || read < static_cast<size_t>(wanted) * BLOCK_SIZE;
  return true;
}

bool readHeaderAt(int fd, int64_t offset) { return readHeader(fd, offset, messageHeader); }

void readRecordAt(int fd, int64_t offset) { readRecord(fd, offset, messageHeader, messageText); }
