// Tests of the header writer against the layout written out byte by byte, and of the two block-count
// rules where they part.
#include "qwk/headerfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string bytesOf(const uint8_t* header) { return {reinterpret_cast<const char*>(header), BLOCK_SIZE}; }

TEST(HeaderFieldsTest, TheWriterPutsEachFieldInItsPlace) {
  uint8_t header[BLOCK_SIZE];
  writeHeader(header,
              {.number = 42, .date = "02-21-94", .time = "14:02", .to = "All", .from = "Sue Smith",
               .subject = "A subject longer than its field", .reference = 7, .conference = 0x0102,
               .logicalNumber = 0x0304},
              3);
  const std::string expected = std::string(" ") + "     42" + "02-21-94" + "14:02" + "All" + std::string(22, ' ') +
                               "Sue Smith" + std::string(16, ' ') + "A subject longer than its" +
                               std::string(12, ' ') + "       7" + "3     " + "\xE1" + "\x02\x01" + "\x04\x03" + " ";
  ASSERT_EQ(expected.size(), size_t{BLOCK_SIZE});
  EXPECT_EQ(bytesOf(header), expected);
  EXPECT_EQ(headerField(header, HEADER_TO), "All");
  EXPECT_EQ(headerField(header, HEADER_SUBJECT), "A subject longer than its");
  EXPECT_EQ(headerConference(header), 0x0102);
  EXPECT_EQ(readBlockCount(header), 3);

  // No reference leaves its field blank; a number too long for its field keeps its first digits.
  MessageFields fields;
  fields.number = 123456789;
  writeHeader(header, fields, 1);
  EXPECT_EQ(bytesOf(header).substr(HEADER_NUMBER.offset, HEADER_NUMBER.width), "1234567");
  EXPECT_EQ(bytesOf(header).substr(HEADER_REFERENCE.offset, HEADER_REFERENCE.width), std::string(8, ' '));
  // A text field is padded with blanks over what it held, and read back without its padding.
  putHeaderText(header, HEADER_FROM, std::string(25, 'x'));
  putHeaderText(header, HEADER_FROM, "Al");
  EXPECT_EQ(bytesOf(header).substr(HEADER_FROM.offset, HEADER_FROM.width), "Al" + std::string(23, ' '));
  header[HEADER_FROM.offset + 2] = '\0';
  EXPECT_EQ(headerField(header, HEADER_FROM), "Al");
}

TEST(HeaderFieldsTest, TheTwoBlockCountRulesPartOnlyOverNulsSignsAndTabs) {
  const struct {
    std::string field;
    int32_t program;   // readBlockCount
    uint32_t padded;   // paddedBlockCount
  } cases[] = {
      {"2     ", 2, 2},
      {"   128", 128, 128},
      {std::string("2\0\0\0\0\0", 6), 2, 2},
      {std::string("\0\0002\0\0\0", 6), 0, 2},  // the NULs that normaliseNumbers writes as blanks
      {"+3    ", 3, 0},
      {"-1    ", -1, 0},
      {"\t5    ", 5, 0},
      {"      ", 0, 0},
      {"12 34 ", 12, 12},
      {"999999", 999999, 999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    uint8_t header[BLOCK_SIZE];
    writeHeader(header, {}, 1);
    std::copy(c.field.begin(), c.field.end(), header + HEADER_BLOCK_COUNT.offset);
    EXPECT_EQ(readBlockCount(header), c.program);
    EXPECT_EQ(paddedBlockCount(header), c.padded);
    normaliseNumbers(header);
    EXPECT_EQ(readBlockCount(header), c.padded == 0 ? c.program : static_cast<int32_t>(c.padded));
  }
}

}  // namespace
