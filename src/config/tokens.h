// The tokens of config.qwk, by the one set of reading rules that the program's loader and maildig-import
// share: whitespace, the end mark, text cut to a field's width, 16-bit numbers, and where each token lies.
#pragma once

#include <cstddef>
#include <cstdint>

// The byte that ends the contents of config.qwk, a text file: nothing after it is read.
constexpr uint8_t CONFIG_END_MARK = 0x1A;

// Blank, tab, line feed, vertical tab, form feed and carriage return: what separates the tokens.
bool isConfigWhitespace(uint8_t c);

// How many of the bytes are contents: those before the first end mark.
size_t configContentsLength(const uint8_t* bytes, size_t size);

// A reading position in the contents and the window of them that the reader holds: `length` bytes from
// the contents' offset `start` on. A reader of a file moves the window along it through its buffer, so
// that a file of any size is read in a fixed space; a reader of bytes in memory holds them whole.
struct ConfigReader {
  const uint8_t* window;
  size_t length;
  size_t start;
  size_t position;  // the offset of the next byte to read
  int fd;           // the file read from, or -1
  uint8_t* buffer;
  size_t capacity;
  bool drained;  // the window holds the last of the contents: the file or an end mark was met
};

// A reader of the file open on fd, from its start, through the caller's buffer of `capacity` bytes (at
// least 2: a sign and the byte after it are looked at together). Reads from the file only as tokens
// are read; the caller closes it.
void startConfigFileReader(ConfigReader& reader, int fd, uint8_t* buffer, size_t capacity);
// A reader of the contents of `size` bytes held in memory (cut at their end mark), which must outlive it.
void startConfigMemoryReader(ConfigReader& reader, const uint8_t* bytes, size_t size);

enum ConfigTokenKind : uint8_t {
  CONFIG_TOKEN,      // a token was read
  CONFIG_NO_NUMBER,  // a number was wanted and a token that is not one stands there: it is left unread
  CONFIG_END,        // the contents ended before a token
};

// One read, and the bytes [begin, end) of the contents it consumed: past the whitespace before the token,
// to the token's end. A read that consumes no token has begin == end, the place where its token would go.
struct ConfigToken {
  ConfigTokenKind kind;
  size_t begin;
  size_t end;
};

// Reads a text token, the longest run of bytes that are not whitespace, into a field of `size` bytes.
// The field keeps what stands before the token's first NUL byte, at most size - 1 bytes, and a NUL; the
// token is consumed whole. At the end of the contents the field is left as it was.
ConfigToken readConfigText(ConfigReader& reader, char* field, size_t size);

// Reads an optionally signed decimal number: its digits up to the first byte that is not one, held at the
// nearest 16-bit limit. Stores nothing when the contents end or the token there does not start as a
// number (a sign alone is none).
ConfigToken readConfigNumber(ConfigReader& reader, int16_t* number);

// A count held within 0 and `limit`, as the tables take it.
int16_t clampConfigCount(int16_t value, int16_t limit);
