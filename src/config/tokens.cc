// Reading the tokens of config.qwk, from a file through a fixed window or from bytes in memory.
#include "config/tokens.h"

#include <cstring>

#include "base/readat.h"

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Moves a file reader's window to start at the reading position, keeping the bytes it holds from there
// on (fewer than two: only a sign is ever looked past), and fills the rest of the buffer from the file.
void refill(ConfigReader& r) {
  const size_t kept = r.start + r.length - r.position;
  memmove(r.buffer, r.window + (r.position - r.start), kept);
  r.window = r.buffer;
  r.start = r.position;
  const size_t wanted = r.capacity - kept;
  const size_t n = readAt(r.fd, r.buffer + kept, wanted, static_cast<int64_t>(r.start + kept));
  const size_t contents = configContentsLength(r.buffer + kept, n);
  r.length = kept + contents;
  r.drained = n < wanted || contents < n;
}

// The byte `ahead` places after the reading position, or -1 past the end of the contents.
int peek(ConfigReader& r, size_t ahead) {
  if (r.position + ahead - r.start >= r.length && !r.drained) refill(r);
  const size_t at = r.position + ahead - r.start;
  return at < r.length ? r.window[at] : -1;
}

void skipWhitespace(ConfigReader& r) {
  for (int c = peek(r, 0); c >= 0 && isConfigWhitespace(static_cast<uint8_t>(c)); c = peek(r, 0)) r.position++;
}

}  // namespace

bool isConfigWhitespace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t configContentsLength(const uint8_t* bytes, size_t size) {
  const void* mark = size > 0 ? memchr(bytes, CONFIG_END_MARK, size) : nullptr;
  return mark != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(mark) - bytes) : size;
}

void startConfigFileReader(ConfigReader& reader, int fd, uint8_t* buffer, size_t capacity) {
  reader = {buffer, 0, 0, 0, fd, buffer, capacity, false};
}

void startConfigMemoryReader(ConfigReader& reader, const uint8_t* bytes, size_t size) {
  reader = {bytes, configContentsLength(bytes, size), 0, 0, -1, nullptr, 0, true};
}

ConfigToken readConfigText(ConfigReader& r, char* field, size_t size) {
  skipWhitespace(r);
  ConfigToken token{CONFIG_END, r.position, r.position};
  if (peek(r, 0) < 0) return token;
  // The program keeps a token as a C string, so a NUL byte ends its value while the token itself runs on
  // to the next whitespace. maildig-import compares, lists and writes these same values: a file name
  // read whole past its NUL would not be found on the list and would be listed a second time.
  size_t kept = 0;
  bool valueEnded = false;
  for (int c = peek(r, 0); c >= 0 && !isConfigWhitespace(static_cast<uint8_t>(c)); c = peek(r, 0)) {
    valueEnded = valueEnded || c == '\0';
    if (!valueEnded && kept < size - 1) field[kept++] = static_cast<char>(c);
    r.position++;
  }
  field[kept] = '\0';
  token.kind = CONFIG_TOKEN;
  token.end = r.position;
  return token;
}

ConfigToken readConfigNumber(ConfigReader& r, int16_t* number) {
  skipWhitespace(r);
  ConfigToken token{CONFIG_END, r.position, r.position};
  int c = peek(r, 0);
  if (c < 0) return token;
  token.kind = CONFIG_NO_NUMBER;
  const bool hasSign = c == '+' || c == '-';
  const bool negative = c == '-';
  if (hasSign) c = peek(r, 1);
  if (!isDigit(c)) return token;
  if (hasSign) r.position++;
  // Once past 16 bits the value is held at the limit whatever digits follow, so it stops growing there
  // and stays inside 32 bits however long the run.
  int32_t value = 0;
  for (; isDigit(c); c = peek(r, 0)) {
    if (value < 100000) value = value * 10 + (c - '0');
    r.position++;
  }
  if (negative) value = -value;
  if (value > INT16_MAX) value = INT16_MAX;
  if (value < INT16_MIN) value = INT16_MIN;
  *number = static_cast<int16_t>(value);
  token.kind = CONFIG_TOKEN;
  token.end = r.position;
  return token;
}

int16_t clampConfigCount(int16_t value, int16_t limit) { return value < 0 ? 0 : value > limit ? limit : value; }
