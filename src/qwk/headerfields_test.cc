// Tests of the header writer against the layout written out byte by byte, of the two block-count
// rules where they part, of the padding taken off fields, and of the structural test of a header.
#include "qwk/headerfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qwk/testsupport/testrecords.h"

namespace {

// The length is given, so NUL bytes inside the block stay in the string and take part in
// comparisons; header must point at a whole block.
std::string bytesOf(const uint8_t* header) { return {reinterpret_cast<const char*>(header), BLOCK_SIZE}; }

TEST(HeaderFieldsTest, TheWriterPutsEachFieldInItsPlace) {
  uint8_t header[BLOCK_SIZE];
  writeHeader(header,
              {.number = 42, .date = "02-21-94", .time = "14:02", .to = "All", .from = "Sue Smith",
               .subject = "A subject longer than its field", .reference = 7, .conference = 0x0102,
               .logicalNumber = 0x0304},
              3);
  // The number and the reference stand at the right of their fields, the block count at the left,
  // and conference 0x0102 is stored low byte first, as 02 01. The subject is cut to its 25 bytes;
  // the 12 blanks after it are the empty password field.
  const std::string expected = std::string(" ") + "     42" + "02-21-94" + "14:02" + "All" + std::string(22, ' ') +
                               "Sue Smith" + std::string(16, ' ') + "A subject longer than its" +
                               std::string(12, ' ') + "       7" + "3     " + "\xE1" + "\x02\x01" + "\x04\x03" + " ";
  // A miscounted run of blanks above stops the test here, before it could pass for a fault of the
  // writer.
  ASSERT_EQ(expected.size(), size_t{BLOCK_SIZE});
  EXPECT_EQ(bytesOf(header), expected);
  EXPECT_EQ(headerField(header, HEADER_TO), "All");
  EXPECT_EQ(headerField(header, HEADER_SUBJECT), "A subject longer than its");
  EXPECT_EQ(headerConference(header), 0x0102);
  EXPECT_EQ(readBlockCount(header), 3);

  // No reference leaves its field blank; a number too long for its field keeps its first digits.
  MessageFields fields;
  // Nine digits for a field of 7 bytes: "1234567" stays and "89" is dropped, so the digits cannot
  // run into the date.
  fields.number = 123456789;
  writeHeader(header, fields, 1);
  EXPECT_EQ(bytesOf(header).substr(HEADER_NUMBER.offset, HEADER_NUMBER.width), "1234567");
  EXPECT_EQ(bytesOf(header).substr(HEADER_REFERENCE.offset, HEADER_REFERENCE.width), std::string(8, ' '));
  // A text field is padded with blanks over what it held, and read back without its padding.
  putHeaderText(header, HEADER_FROM, std::string(25, 'x'));
  // The 25 x's filled the whole field, so a writer that did not blank the rest would leave x's
  // behind "Al".
  putHeaderText(header, HEADER_FROM, "Al");
  EXPECT_EQ(bytesOf(header).substr(HEADER_FROM.offset, HEADER_FROM.width), "Al" + std::string(23, ' '));
  // The field is now "Al", a NUL and 22 blanks, and must still read as "Al".
  header[HEADER_FROM.offset + 2] = '\0';
  EXPECT_EQ(headerField(header, HEADER_FROM), "Al");
}

// Each case puts raw bytes into the count field of a written header and reads them by both rules.
// readBlockCount takes a sign or a leading tab but gets 0 from a field that begins with NULs;
// paddedBlockCount passes over those NULs and gives 0 for signs and tabs.
TEST(HeaderFieldsTest, TheTwoBlockCountRulesPartOnlyOverNulsSignsAndTabs) {
  // Every field is exactly 6 bytes, so no byte of the written count is left over. Strings with
  // NULs need their length given, and an octal escape takes up to three digits: \0\0002 is two
  // NULs and the digit 2.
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
    // Normalising must bring readBlockCount to the padded count where there is one, and leave its
    // answer alone where there is none: two NULs before a 2 read as 0 before and 2 after, while
    // "+3" stays 3.
    EXPECT_EQ(readBlockCount(header), c.padded == 0 ? c.program : static_cast<int32_t>(c.padded));
  }
}

TEST(HeaderFieldsTest, PaddingComesOffBothEndsAndNulsOnlyWhenAsked) {
  // A string_view made from a bare literal would end at its first NUL, so the expected values that
  // hold NULs are given with their length.
  const struct {
    std::string field;               // the message number, 7 bytes
    std::string_view blanks;         // unpaddedField with FieldPadding::BLANKS
    std::string_view blanksAndNuls;  // with FieldPadding::BLANKS_AND_NULS
  } cases[] = {
      {"     42", "42", "42"},
      {"42     ", "42", "42"},
      {"  401  ", "401", "401"},
      {"1234567", "1234567", "1234567"},
      {"       ", "", ""},
      {std::string("401\0\0\0\0", 7), std::string_view("401\0\0\0\0", 7), "401"},
      {std::string("\0\0 401 ", 7), std::string_view("\0\0 401", 6), "401"},
      {std::string(7, '\0'), std::string_view("\0\0\0\0\0\0\0", 7), ""},
      {std::string("40\0001   ", 7), std::string_view("40\0001", 4), std::string_view("40\0001", 4)},
      {" 1 2   ", "1 2", "1 2"},
      {"\t5     ", "\t5", "\t5"},
      {"  12a  ", "12a", "12a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    uint8_t header[BLOCK_SIZE];
    writeHeader(header, {}, 1);
    std::copy(c.field.begin(), c.field.end(), header + HEADER_NUMBER.offset);
    // With BLANKS a NUL counts as content and stops the trimming: NUL NUL " 401 " loses only its
    // last blank. With BLANKS_AND_NULS both come off in any mixture, which leaves "401". Tabs and
    // whatever lies between the outermost kept bytes stay under either setting.
    EXPECT_EQ(unpaddedField(header, HEADER_NUMBER, FieldPadding::BLANKS), c.blanks);
    EXPECT_EQ(unpaddedField(header, HEADER_NUMBER, FieldPadding::BLANKS_AND_NULS), c.blanksAndNuls);
  }
  // The field's own bytes only: the padding of the fields beside it is not taken.
  MessageFields fields;
  // The reference ends at byte 115 with its 7 and the block count begins at byte 116 with "12", so
  // a reader that ran over the edge would return "712".
  fields.reference = 7;
  uint8_t header[BLOCK_SIZE];
  writeHeader(header, fields, 12);
  EXPECT_EQ(unpaddedField(header, HEADER_REFERENCE, FieldPadding::BLANKS), "7");
  EXPECT_EQ(unpaddedField(header, HEADER_BLOCK_COUNT, FieldPadding::BLANKS), "12");
}

// A well-formed header for the cases below, most of which change one field of it, so that a
// refusal can be put down to that field.
std::string header() {
  MessageFields fields;
  fields.number = 1;
  fields.date = "01-02-94";
  fields.time = "12:34";
  uint8_t block[BLOCK_SIZE];
  writeHeader(block, fields, 2);
  return bytesOf(block);
}

TEST(HeaderFieldsTest, HeadersAreToldFromOtherBlocksByTheirStructure) {
  // NULs may pad the number or the count at either end but not split the digits, and a count of 0
  // is refused. The test is stricter than the count readers: "1 2" is refused here, though both of
  // them read "12 34 " as 12.
  const struct {
    const char* name;
    std::string block;
    bool header;
  } cases[] = {
      {"a header", header(), true},
      {"number left-justified", withField(header(), HEADER_NUMBER, "42     "), true},
      {"block count ended by NULs", withField(header(), HEADER_BLOCK_COUNT, std::string("2\0\0\0\0\0", 6)), true},
      {"date with slashes", withField(header(), HEADER_DATE, "01/02/94"), true},
      {"number padded with NULs", withField(header(), HEADER_NUMBER, std::string("401\0\0\0\0", 7)), true},
      {"number after NULs", withField(header(), HEADER_NUMBER, std::string("\0\0 401 ", 7)), true},
      {"block count after NULs", withField(header(), HEADER_BLOCK_COUNT, std::string("\0\0002\0\0\0", 6)), true},
      {"NUL inside the number", withField(header(), HEADER_NUMBER, std::string("40\0001   ", 7)), false},
      {"block count 0", withField(header(), HEADER_BLOCK_COUNT, "0     "), false},
      {"no block count", withField(header(), HEADER_BLOCK_COUNT, "      "), false},
      {"blank inside the count", withField(header(), HEADER_BLOCK_COUNT, "1 2   "), false},
      {"no number", withField(header(), HEADER_NUMBER, "       "), false},
      {"letters in the number", withField(header(), HEADER_NUMBER, "  12a  "), false},
      {"no date", withField(header(), HEADER_DATE, "Jan 2 94"), false},
      {"no time", withField(header(), HEADER_TIME, "12.34"), false},
      {"a Qmail banner", blankFilledBlock("Produced by Qmail...Copywright (c) 1987 by Sparkware.  All Rights Reserved"), false},
      {"a mixed-case banner", blankFilledBlock("Produced By QWKGEN-1.0 (c) QwkNet"), false},
      {"a capital banner", blankFilledBlock("QMAIL 4.0 PRODUCED THIS PACKET"), false},
      {"blanks", std::string(BLOCK_SIZE, ' '), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // isMessageHeader gets a bare pointer without a length, so a shorter block would be read past
    // its end.
    ASSERT_EQ(c.block.size(), size_t{BLOCK_SIZE});
    EXPECT_EQ(isMessageHeader(reinterpret_cast<const uint8_t*>(c.block.data())), c.header);
  }
}

}  // namespace
