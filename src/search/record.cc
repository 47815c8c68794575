// The record buffers and the rules for reading a record.
#include "search/record.h"

#include <cstring>

#include "base/readat.h"

MessageHeader messageHeader;
uint8_t messageText[MESSAGE_TEXT_SIZE];

bool readHeaderAt(int fd, int64_t offset) {
  const size_t got = readAt(fd, messageHeader.bytes, BLOCK_SIZE, offset);
  if (got == BLOCK_SIZE) return true;
  memset(messageHeader.bytes + got, ' ', BLOCK_SIZE - got);
  return false;
}

void readRecordAt(int fd, int64_t offset) {
  if (!readHeaderAt(fd, offset)) {
    messageText[0] = '\0';
    return;
  }
  const RecordLayout layout = recordLayout(messageHeader.bytes);
  const size_t text = readAt(fd, messageText, static_cast<size_t>(layout.textBlocks) * BLOCK_SIZE, offset + BLOCK_SIZE);
  messageText[(text / BLOCK_SIZE) * BLOCK_SIZE] = '\0';
}
