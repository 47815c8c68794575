// Tests of the walk along a conference file's block counts: where records start and end, the tail
// after them, the start of each text that comes with them, and a read that fails.
#include "qwk/conferencereader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "qwk/recordrule.h"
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

TEST(ConferenceReaderTest, HandsTheFirstTextBlocksWithEachHeader) {
  TestDirectory dir;
  struct Record {
    std::string bytes;
    size_t textBlocks;  // read into a text
  };
  // Texts of distinct bytes, so that a text read from the wrong place shows.
  std::vector<Record> file;
  const auto add = [&](const std::string& count, size_t blocks, size_t textBlocks) {
    TestMessage m;
    m.countField = count;
    m.text.clear();
    for (size_t i = 0; i < blocks * BLOCK_SIZE; i++) m.text += static_cast<char>('a' + (file.size() + i / 7) % 26);
    file.push_back({testRecord(m), textBlocks});
  };
  // Often enough that texts straddle the ends of the read window.
  for (int i = 0; i < 20; i++) {
    for (const size_t blocks : {0, 1, 3, 5}) add(std::to_string(blocks + 1), blocks, blocks);
    add("200", 199, MAX_TEXT_BLOCKS);  // a count above 128 reads 127 blocks
  }
  add("6", 5, 5);
  file.back().bytes.resize(3 * BLOCK_SIZE);  // cut short in its text
  std::string bytes;
  for (const Record& r : file) bytes += r.bytes;
  writeTestFile("conf.msg", bytes);
  const int fd = open("conf.msg", O_RDONLY);
  ASSERT_GE(fd, 0);

  for (const int32_t blocks : {0, 1, 3, 200}) {
    ConferenceReader reader(fd, bytes.size(), blocks);
    size_t walked = 0;
    for (; reader.next() && walked < file.size(); walked++) {
      const Record& r = file[walked];
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.header()), BLOCK_SIZE), r.bytes.substr(0, BLOCK_SIZE));
      const size_t wanted = std::min({static_cast<size_t>(std::min(blocks, MAX_TEXT_BLOCKS)), r.textBlocks});
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.text()), reader.textSize()),
                r.bytes.substr(BLOCK_SIZE, wanted * BLOCK_SIZE))
          << blocks << " " << walked;
    }
    EXPECT_EQ(walked, file.size()) << blocks;
  }
  close(fd);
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
