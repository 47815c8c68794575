// The start of a record read in one read: the text readRecord reads, or the blocks of its start.
#include "search/record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"

namespace {

// Writes six records back to back, then walks them once for each block limit, reading each record
// both ways and comparing headers and texts. The walk takes its offsets from the headers just
// read, so a wrong layout would derail the records after it.
TEST(Record, TheStartOfARecordIsReadAsTheWholeRecordIs) {
  TestDirectory directory;
  std::string file;
  std::string text;
  // Blocks of 128 bytes are no multiple of 26, so neighbouring blocks differ and a misplaced one
  // shows.
  for (int i = 0; i < 5 * BLOCK_SIZE; i++) text += static_cast<char>('a' + i % 26);
  for (const size_t length : {size_t{0}, size_t{100}, size_t{3 * BLOCK_SIZE}, size_t{5 * BLOCK_SIZE}}) {
    TestMessage m;
    m.text = text.substr(0, length);
    file += testRecord(m);
  }
  TestMessage beyond;  // a count above 128 reads 127 blocks
  // Of the 199 blocks after the header, 127 are text and 72 are skipped to reach the next record.
  beyond.countField = "200";
  beyond.text = std::string(199 * BLOCK_SIZE, 'x');
  file += testRecord(beyond);
  TestMessage cut;  // cut short within its text
  cut.text = text;
  // Leaves the header and two text blocks; the four bytes of "tail" then form a partial block that
  // neither reading may return.
  file += testRecord(cut).substr(0, 3 * BLOCK_SIZE);
  writeTestFile("conf.msg", file + "tail");
  const int fd = open("conf.msg", O_RDONLY);
  ASSERT_GE(fd, 0);

  // 0 reads the header alone, and 200 is above the cap of 127.
  for (const int32_t blocks : {0, 1, 3, 200}) {
    int64_t offset = 0;
    for (int record = 0; record < 6; record++) {
      MessageHeader header, wholeHeader;
      static uint8_t start[MESSAGE_TEXT_SIZE], text[MESSAGE_TEXT_SIZE];
      bool whole = false;
      ASSERT_TRUE(readRecordStart(fd, offset, blocks, header, start, &whole));
      readRecord(fd, offset, wholeHeader, text);
      EXPECT_EQ(memcmp(header.bytes, wholeHeader.bytes, BLOCK_SIZE), 0);
      const std::string full(reinterpret_cast<char*>(text)), part(reinterpret_cast<char*>(start));
      // The cut record counts as whole at limit 3, since the file ends after its second block, but
      // not at limit 1.
      EXPECT_EQ(whole, part == full) << blocks << " " << record;
      EXPECT_EQ(part, full.substr(0, static_cast<size_t>(std::min(blocks, MAX_TEXT_BLOCKS)) * BLOCK_SIZE))
          << blocks << " " << record;
      const RecordLayout layout = recordLayout(header.bytes);
      offset += (1 + layout.textBlocks + layout.skipBlocks) * BLOCK_SIZE;
    }
    // Past the end of the file, no header.
    MessageHeader header;
    static uint8_t start[MESSAGE_TEXT_SIZE];
    bool whole = false;
    EXPECT_FALSE(readRecordStart(fd, offset, blocks, header, start, &whole));
    EXPECT_EQ(start[0], '\0');
  }
  close(fd);
}

}  // namespace
