// Tests of the config.qwk tokens: what each read takes and keeps, and the bytes it came from, alike from
// bytes in memory and from a file through windows of every size down to the smallest.
#include "config/tokens.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"

namespace {

// What a field or a number holds before a read: what a read that stores nothing leaves.
const std::string UNTOUCHED_TEXT(63, '#');
// No case expects 999 from a number read, so finding it afterwards means that the read stored
// nothing.
const int16_t UNTOUCHED_NUMBER = 999;

// One read that a case makes and all that it must report. Text and numbers share the string value,
// so a single comparison serves both kinds.
struct Read {
  size_t size;  // the text field's size; 0 for a number
  ConfigTokenKind kind;
  size_t begin, end;
  std::string value;  // the field's text, or the number in decimal
};

// The spans given to these helpers are offsets in the whole contents, not in the reader's window,
// so the same expectations hold for memory and for any window size.
Read text(size_t size, size_t begin, size_t end, std::string value) { return {size, CONFIG_TOKEN, begin, end, value}; }
Read number(size_t begin, size_t end, int value) { return {0, CONFIG_TOKEN, begin, end, std::to_string(value)}; }
// Nothing is consumed, so the next read in a case meets the same token again: in the signs case
// noNumber(6) is followed by a text read of the "-" at 6 to 7.
Read noNumber(size_t at) { return {0, CONFIG_NO_NUMBER, at, at, std::to_string(UNTOUCHED_NUMBER)}; }
// The size must be positive for checkReads to make a text read; the expected value is the whole
// fill, since the field is left as it was.
Read endOfText(size_t at) { return {13, CONFIG_END, at, at, UNTOUCHED_TEXT}; }
Read endOfNumber(size_t at) { return {0, CONFIG_END, at, at, std::to_string(UNTOUCHED_NUMBER)}; }

// The reads of a case run in order on one reader, each starting where the one before it stopped.
struct TokenCase {
  const char* name;
  std::string bytes;
  std::vector<Read> reads;
};

// Longer than the largest window tested, 4096 bytes, so the reader has to refill its window in the
// middle of the token and still report the end at 10000.
const std::string LONG_TOKEN(10000, 'A');
const std::string LONG_BLANKS(9000, ' ');

// Bytes with a NUL inside are built with an explicit length, since a bare literal would be cut at
// the NUL. Literals are split after \x1A because a hex escape takes every hex digit that follows:
// "\x1ACD" would be one escape.
const TokenCase CASES[] = {
    {"spans begin past the whitespace and end with the token", " \t\r\nABC  12\f",
     {text(13, 4, 7, "ABC"), number(9, 11, 12), endOfText(12)}},
    {"every kind of whitespace, and nothing else", "\v\f \r\n\tA\xA0\x85\xFF B",
     {text(13, 6, 10, "A\xA0\x85\xFF"), text(13, 11, 12, "B")}},
    {"a long token keeps width - 1 bytes and is consumed whole", "ABCDEFGH XY",
     {text(4, 0, 8, "ABC"), text(4, 9, 11, "XY")}},
    {"a token exactly as wide as its field", "ABC", {text(4, 0, 3, "ABC")}},
    {"a NUL ends the value but not the token", std::string("AB\0CD EF", 8),
     {text(13, 0, 5, "AB"), text(13, 6, 8, "EF")}},
    {"a NUL first leaves an empty value", std::string("\0X Y", 4), {text(13, 0, 2, ""), text(13, 3, 4, "Y")}},
    {"a NUL beyond the width changes nothing", std::string("ABCD\0E F", 8), {text(3, 0, 6, "AB"), text(3, 7, 8, "F")}},
    {"a NUL ends a number and starts a text token", std::string("12\0 X", 5),
     {number(0, 2, 12), text(13, 2, 3, ""), text(13, 4, 5, "X")}},
    {"0x1A ends the contents inside a token", "AB\x1A" "CD EF", {text(13, 0, 2, "AB"), endOfText(2)}},
    {"0x1A after whitespace", "A \x1A B", {text(13, 0, 1, "A"), endOfText(2)}},
    {"0x1A inside a number", "12\x1A" "3", {number(0, 2, 12), endOfNumber(2)}},
    {"0x1A after a sign", "-\x1A" "1", {noNumber(0), text(13, 0, 1, "-"), endOfNumber(1)}},
    {"signs", "+7 -7 - 7 +x --1 -0",
     {number(0, 2, 7), number(3, 5, -7), noNumber(6), text(13, 6, 7, "-"), number(8, 9, 7), noNumber(10),
      text(13, 10, 12, "+x"), noNumber(13), text(13, 13, 16, "--1"), number(17, 19, 0)}},
    {"a number ends at its first other byte, which stays for the next read", "12ab",
     {number(0, 2, 12), noNumber(2), text(13, 2, 4, "ab")}},
    {"a text read takes a number as text", "12", {text(13, 0, 2, "12")}},
    {"numbers held at the 16-bit limits",
     "32767 32768 -32768 -32769 " + std::string(20, '9') + " -" + std::string(20, '0') + "1",
     {number(0, 5, 32767), number(6, 11, 32767), number(12, 18, -32768), number(19, 25, -32768),
      number(26, 46, 32767), number(47, 69, -1)}},
    {"empty", "", {endOfNumber(0), endOfText(0)}},
    {"a token longer than any window", LONG_TOKEN + " 5",
     {text(13, 0, 10000, "AAAAAAAAAAAA"), number(10001, 10002, 5)}},
    {"whitespace longer than any window before a sign", LONG_BLANKS + "-12 +",
     {number(9000, 9003, -12), noNumber(9004)}},
};

// Makes the reads of a case with the reader and checks each against what it expects.
void checkReads(ConfigReader& reader, const TokenCase& c, const std::string& how) {
  for (size_t i = 0; i < c.reads.size(); i++) {
    const Read& expected = c.reads[i];
    ConfigToken token;
    std::string value;
    if (expected.size > 0) {
      // Room for the 63 fill marks and their NUL. A field size in a case must not exceed this.
      char field[64];
      strcpy(field, UNTOUCHED_TEXT.c_str());
      token = readConfigText(reader, field, expected.size);
      // Takes the bytes up to the first NUL: for the token "AB\0CD" that is "AB".
      value = field;
      // Only the value and its NUL are stored: no byte of the token after a NUL in it.
      if (token.kind == CONFIG_TOKEN) {
        // For "AB" the NUL is at 2, so the 60 marks from 3 on must still stand. An unread field is
        // kept out of this check: its value is all 63 marks, and one past its NUL would lie
        // outside both strings.
        EXPECT_EQ(std::string(field + value.size() + 1), UNTOUCHED_TEXT.substr(value.size() + 1))
            << c.name << ", " << how;
      }
    } else {
      // Set anew for each read, so that a number stored by an earlier read cannot pass for this
      // one's.
      int16_t n = UNTOUCHED_NUMBER;
      token = readConfigNumber(reader, &n);
      value = std::to_string(n);
    }
    EXPECT_EQ(token.kind, expected.kind) << c.name << ", " << how << ", read " << i;
    EXPECT_EQ(token.begin, expected.begin) << c.name << ", " << how << ", read " << i;
    EXPECT_EQ(token.end, expected.end) << c.name << ", " << how << ", read " << i;
    EXPECT_EQ(value, expected.value) << c.name << ", " << how << ", read " << i;
  }
}

TEST(ConfigTokensTest, ReadsTakeTheirTokensAndTellWhereTheyLie) {
  for (const TokenCase& c : CASES) {
    ConfigReader reader;
    // The size comes from the string, not from a search for a NUL, so bytes after a NUL are read
    // too. The case owns the bytes and outlives the reader.
    startConfigMemoryReader(reader, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    checkReads(reader, c, "in memory");
  }
}

TEST(ConfigTokensTest, AFileReadsAlikeThroughAWindowOfAnySize) {
  TestDirectory dir;
  for (const TokenCase& c : CASES) {
    writeTestFile("config.qwk", c.bytes);
    // Windows of 2, 3 and 5 bytes put refills inside tokens, blanks and numbers; 4096 holds each
    // case whole except the two long ones.
    for (size_t capacity : {2, 3, 5, 4096}) {
      // Opened again for each window size, because the reads before have moved the file offset.
      const int fd = open("config.qwk", O_RDONLY);
      ASSERT_GE(fd, 0);
      // Sized for the largest capacity in the list; the smaller windows use only its front. A
      // larger capacity needs a larger array.
      uint8_t buffer[4096];
      ConfigReader reader;
      startConfigFileReader(reader, fd, buffer, capacity);
      checkReads(reader, c, "window of " + std::to_string(capacity));
      // The reader does not own the descriptor, so the test closes it.
      close(fd);
    }
  }
}

// Of two end marks in a row the first one counts, giving 2 for "ab" before them, while a NUL is an
// ordinary byte of the contents and ends nothing.
TEST(ConfigTokensTest, ContentsEndAtTheFirstEndMark) {
  const struct {
    std::string bytes;
    size_t length;
  } cases[] = {{"", 0}, {"abc", 3}, {"\x1A", 0}, {"ab\x1A\x1A" "cd", 2}, {std::string("a\0b", 3), 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(configContentsLength(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.length)
        << c.bytes;
  }
}

// Both bounds are inclusive: with a limit of 10, the values 0 and 10 stay, -1 becomes 0 and 11
// becomes 10.
TEST(ConfigTokensTest, CountsAreHeldWithinTheirTable) {
  const struct {
    int16_t value, limit, held;
  } cases[] = {{-32768, 50, 0}, {-1, 10, 0}, {0, 10, 0}, {7, 10, 7}, {10, 10, 10}, {11, 10, 10}, {32767, 50, 50}};
  for (const auto& c : cases) EXPECT_EQ(clampConfigCount(c.value, c.limit), c.held) << c.value << " " << c.limit;
}

}  // namespace
