// Tests of the walk along a conference file's block counts: where records start and end, the tail
// after them, and a read that fails.
#include "qwk/conferencereader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"

namespace {

struct Walked {
  std::vector<uint64_t> offsets;
  uint64_t lastEnd = 0;
  uint64_t tail = 0;
  int error = 0;
};

Walked walk(const std::string& bytes) {
  TestDirectory dir;
  writeTestFile("f", bytes);
  const int fd = open("f", O_RDONLY);
  Walked w;
  ConferenceReader reader(fd, bytes.size());
  while (reader.next()) {
    w.offsets.push_back(reader.offset());
    w.lastEnd = reader.end();
  }
  w.tail = reader.tail();
  w.error = reader.error();
  close(fd);
  return w;
}

std::string withCount(const std::string& count, size_t textBlocks) {
  TestMessage m;
  m.countField = count;
  m.text = std::string(textBlocks * BLOCK_SIZE, 't');
  return testRecord(m);
}

TEST(ConferenceReaderTest, FindsRecordsByTheProgramsRule) {
  const std::string three = withCount("3", 2), five = withCount("5", 4);
  // A block of blanks reads as a header without digits: a header-only record, as the scan reads it.
  const std::string blank(BLOCK_SIZE, ' ');
  const std::string big = withCount("130", 129);  // more blocks than a text holds: passed over whole
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint64_t> offsets;
    uint64_t lastEnd, tail;
  } cases[] = {
      {"empty", "", {}, 0, 0},
      {"two records", three + five, {0, 384}, 1024, 0},
      {"a blank block between", three + blank + five, {0, 384, 512}, 1152, 0},
      {"more than 128 blocks", big + three, {0, 130 * 128}, 133 * 128, 0},
      {"a header cut short", three + std::string(100, ' '), {0}, 384, 100},
      {"a last record cut short", three + five.substr(0, 300), {0, 384}, 1024, 0},
      {"less than a header", std::string(50, 'x'), {}, 0, 50},
  };
  for (const Case& c : cases) {
    const Walked w = walk(c.bytes);
    EXPECT_EQ(w.offsets, c.offsets) << c.name;
    EXPECT_EQ(w.lastEnd, c.lastEnd) << c.name;
    EXPECT_EQ(w.tail, c.tail) << c.name;
    EXPECT_EQ(w.error, 0) << c.name;
  }
}

TEST(ConferenceReaderTest, WalksPastTheReadWindow) {
  std::string file;
  std::vector<uint64_t> offsets;
  for (int i = 0; i < 2000; i++) {
    offsets.push_back(file.size());
    file += withCount(std::to_string(1 + i % 7), i % 7);
  }
  EXPECT_EQ(walk(file).offsets, offsets);
}

TEST(ConferenceReaderTest, TellsAReadThatFails) {
  TestDirectory dir;
  const int fd = open(".", O_RDONLY | O_DIRECTORY);
  ConferenceReader reader(fd, 4096);
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.error(), EISDIR);
  close(fd);
}

}  // namespace
