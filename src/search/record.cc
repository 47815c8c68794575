// The record buffers and the rules for reading a record.
#include "search/record.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

MessageHeader messageHeader;
uint8_t messageText[MESSAGE_TEXT_SIZE];

namespace {

// Reads up to size bytes at offset, as many as the file holds.
ssize_t readFully(int fd, uint8_t* into, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, into + done, size - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

bool readHeaderAt(int fd, int64_t offset) {
  const ssize_t got = readFully(fd, messageHeader.bytes, BLOCK_SIZE, offset);
  if (got == BLOCK_SIZE) return true;
  memset(messageHeader.bytes + got, ' ', static_cast<size_t>(BLOCK_SIZE - got));
  return false;
}

void readRecordAt(int fd, int64_t offset) {
  if (!readHeaderAt(fd, offset)) {
    messageText[0] = '\0';
    return;
  }
  const RecordLayout layout = recordLayout(messageHeader.bytes);
  const ssize_t text =
      readFully(fd, messageText, static_cast<size_t>(layout.textBlocks) * BLOCK_SIZE, offset + BLOCK_SIZE);
  messageText[(text / BLOCK_SIZE) * BLOCK_SIZE] = '\0';
}
