// Reading config.qwk and composing the message path.
#include "config/config.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/dospath.h"
#include "screen/status.h"

BoardEntry boardTable[MAX_BOARDS];
int16_t boardCount;
int16_t selectedBoard;
int16_t selectedConference;
char messagePath[45];

namespace {

// The tokens of config.qwk, read through a small fixed buffer. A 0x1A byte ends the contents.
struct TokenReader {
  int fd;
  uint8_t buffer[4096];
  int position, length;
  bool drained;  // nothing more is to be read: the end of the file or a 0x1A byte was met
};

bool isWhitespace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The byte `ahead` places after the reading position, or -1 past the end of the contents.
int peek(TokenReader& r, int ahead = 0) {
  if (r.length - r.position <= ahead && !r.drained) {
    memmove(r.buffer, r.buffer + r.position, r.length - r.position);
    r.length -= r.position;
    r.position = 0;
    while (r.length <= ahead && !r.drained) {
      ssize_t n = read(r.fd, r.buffer + r.length, sizeof r.buffer - r.length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        r.drained = true;
        break;
      }
      const void* end = memchr(r.buffer + r.length, 0x1A, n);
      if (end != nullptr) {
        n = static_cast<const uint8_t*>(end) - (r.buffer + r.length);
        r.drained = true;
      }
      r.length += static_cast<int>(n);
    }
  }
  return r.length - r.position > ahead ? r.buffer[r.position + ahead] : -1;
}

void skipWhitespace(TokenReader& r) {
  for (int c = peek(r); c >= 0 && isWhitespace(static_cast<uint8_t>(c)); c = peek(r)) r.position++;
}

// Reads a text token into a field of `size` bytes. A longer token keeps its first size - 1 characters
// and is consumed whole, so the tokens after it are read as they would be after a short one. At the
// end of the contents nothing is stored.
void readText(TokenReader& r, char* field, int size) {
  skipWhitespace(r);
  if (peek(r) < 0) return;
  int kept = 0;
  for (int c = peek(r); c >= 0 && !isWhitespace(static_cast<uint8_t>(c)); c = peek(r)) {
    if (kept < size - 1) field[kept++] = static_cast<char>(c);
    r.position++;
  }
  field[kept] = '\0';
}

// Reads an optionally signed decimal number, stopping at the first byte that is not a digit. A token
// that does not start as a number stores nothing and stays for the next read. Values beyond 16 bits
// are held at the nearest limit.
void readNumber(TokenReader& r, int16_t* number) {
  skipWhitespace(r);
  int c = peek(r);
  if (c < 0) return;
  bool negative = false;
  if (c == '+' || c == '-') {
    const int digit = peek(r, 1);
    if (digit < '0' || digit > '9') return;  // a sign alone is not a number
    negative = c == '-';
    r.position++;
    c = digit;
  }
  if (c < '0' || c > '9') return;
  int32_t value = 0;
  for (; c >= '0' && c <= '9'; c = peek(r)) {
    if (value < 100000) value = value * 10 + (c - '0');
    r.position++;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  *number = static_cast<int16_t>(value);
}

int16_t clamp(int16_t value, int16_t limit) { return value < 0 ? 0 : value > limit ? limit : value; }

TokenReader reader;

}  // namespace

int16_t loadConfig() {
  reader.fd = openDosPath("config.qwk");
  if (reader.fd < 0) return STATUS_NO_CONFIG;
  reader.position = reader.length = 0;
  reader.drained = false;

  readNumber(reader, &boardCount);
  boardCount = clamp(boardCount, MAX_BOARDS);
  for (int16_t i = 0; i < boardCount; i++) {
    BoardEntry& board = boardTable[i];
    readText(reader, board.baseDirectory, sizeof board.baseDirectory);
    readText(reader, board.boardDirectory, sizeof board.boardDirectory);
    readText(reader, board.boardName, sizeof board.boardName);
    int16_t announced = 0;
    readNumber(reader, &announced);
    board.conferenceCount = clamp(announced, MAX_CONFERENCES);
    // Conferences beyond the table are still read, so that the next board starts at its own tokens.
    for (int16_t j = 0; j < announced; j++) {
      ConferenceEntry dropped;
      ConferenceEntry& conference = j < MAX_CONFERENCES ? board.conferences[j] : dropped;
      readText(reader, conference.fileName, sizeof conference.fileName);
      readText(reader, conference.description, sizeof conference.description);
    }
  }
  close(reader.fd);
  return STATUS_NONE;
}

void buildMessagePath() {
  const BoardEntry& board = boardTable[selectedBoard];
  const ConferenceEntry& conference = board.conferences[selectedConference];
  char* out = messagePath;
  for (const char* p = board.baseDirectory; *p != '\0';) *out++ = *p++;
  for (const char* p = board.boardDirectory; *p != '\0';) *out++ = *p++;
  *out++ = '\\';
  for (const char* p = conference.fileName; *p != '\0';) *out++ = *p++;
  *out = '\0';
}
