// The record buffers and the rules for reading a record.
#include "search/record.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

MessageHeader messageHeader;
uint8_t messageText[MESSAGE_TEXT_SIZE];

int32_t readBlockCount(const uint8_t* header) {
  const uint8_t* p = header + HEADER_BLOCK_COUNT;
  const uint8_t* end = p + BLOCK_COUNT_LENGTH;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int32_t count = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) count = count * 10 + (*p - '0');
  return negative ? -count : count;
}

RecordLayout recordLayout(const uint8_t* header) {
  const int32_t count = readBlockCount(header);
  if (count < 1) return {0, 0};
  if (count - 1 <= MAX_TEXT_BLOCKS) return {count - 1, 0};
  return {MAX_TEXT_BLOCKS, static_cast<int64_t>(count) - 1 - MAX_TEXT_BLOCKS};
}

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

void readRecordAt(int fd, int64_t offset) {
  const ssize_t got = readFully(fd, messageHeader.bytes, BLOCK_SIZE, offset);
  if (got < BLOCK_SIZE) {
    memset(messageHeader.bytes + got, ' ', BLOCK_SIZE - got);
    messageText[0] = '\0';
    return;
  }
  const RecordLayout layout = recordLayout(messageHeader.bytes);
  const ssize_t text =
      readFully(fd, messageText, static_cast<size_t>(layout.textBlocks) * BLOCK_SIZE, offset + BLOCK_SIZE);
  messageText[(text / BLOCK_SIZE) * BLOCK_SIZE] = '\0';
}
