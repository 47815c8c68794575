// The demo board as the program sees it: the same bytes on every run, a config.qwk that its reader takes
// as written, message files of whole records, the lines the README points to, and its example searches.
#include "demoboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "base/dospath.h"
#include "qwk/cp437text.h"
#include "search/engine.h"
#include "search/record.h"
#include "search/scanstate.h"
#include "viewer/lines.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string, which recordsOf turns into no records.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a directory by its relative path.
std::map<std::string, std::string> filesUnder(const fs::path& directory) {
  // Relative paths as keys let the trees of two different directories be compared entry by entry.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), directory).string()] = readBytes(entry.path());
  return files;
}

// The process number keeps test programs running at the same time apart, and remove_all clears
// what an earlier process with the same number may have left. Removing the directory afterwards is
// up to the caller.
fs::path freshDirectory(const char* name) {
  const fs::path directory = fs::path(testing::TempDir()) / (name + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

struct Record {
  std::string header;
  std::string text;  // the text blocks, blank fill included
};

// Walks the file by the block count in each header, which includes the header itself: a count of 3
// gives two text blocks and moves on three blocks. A count below 1 ends the walk, since it would
// not move forward. Bytes left over at the end, fewer than a block, go into no record.
std::vector<Record> recordsOf(const std::string& file) {
  std::vector<Record> records;
  for (size_t at = 0; at + BLOCK_SIZE <= file.size();) {
    const int32_t blocks = readBlockCount(reinterpret_cast<const uint8_t*>(file.data() + at));
    if (blocks < 1) break;
    records.push_back({file.substr(at, BLOCK_SIZE), file.substr(at + BLOCK_SIZE, (blocks - 1) * size_t{BLOCK_SIZE})});
    at += blocks * size_t{BLOCK_SIZE};
  }
  return records;
}

// The lines of a text, each without its LINE_END; the blank fill after the last one is dropped.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  // Empty lines are kept: "ab", two line ends and some blanks give "ab" and "".
  for (size_t start = 0, end; (end = text.find(static_cast<char>(LINE_END), start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The range must lie within text; the callers pass header fields of fixed width.
bool isDigits(const std::string& text, size_t at, size_t count) {
  for (size_t i = at; i < at + count; i++)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

class DemoBoardTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the write, so that TearDownTestSuite has a path to remove and a pointer to delete
    // even when writing fails.
    directory = new fs::path(freshDirectory("maildig-demo-"));
    std::string error;
    ASSERT_TRUE(writeDemoBoard(directory->string(), error)) << error;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*directory);
    delete directory;
  }
  // Needs the directory made by SetUpTestSuite. Each call reads the file from disk again.
  static std::string messageFile(const DemoBoard& board, const DemoConference& conference) {
    return readBytes(demoMessagePath(directory->string(), board, conference));
  }
  static fs::path* directory;
};

fs::path* DemoBoardTest::directory = nullptr;

TEST_F(DemoBoardTest, WritesTheSameBytesEveryTime) {
  const fs::path again = freshDirectory("maildig-demo-again-");
  std::string error;
  ASSERT_TRUE(writeDemoBoard(again.string(), error)) << error;
  const auto first = filesUnder(*directory), second = filesUnder(again);
  // Both trees are in memory by now, so the second directory can go before an assertion below
  // leaves the test.
  fs::remove_all(again);
  size_t files = 1;  // config.qwk
  for (const DemoBoard& board : demoBoards) files += board.conferences.size();
  EXPECT_EQ(first.size(), files);
  for (const auto& [path, bytes] : first) {
    ASSERT_TRUE(second.count(path)) << path;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files.
    EXPECT_TRUE(bytes == second.at(path)) << path << " differs between two runs";
  }
}

TEST_F(DemoBoardTest, ConfigurationReadsBackAndNamesEveryMessageFile) {
  const fs::path before = fs::current_path();
  // loadConfig takes no path, and the base directory in config.qwk is a relative one, so both the
  // configuration and the message paths are looked up from the working directory.
  fs::current_path(*directory);
  loadConfig();
  // This and the conference count below are assertions because the loops use the expected sizes to
  // index the loaded tables.
  ASSERT_EQ(boardCount, static_cast<int16_t>(demoBoards.size()));
  for (size_t b = 0; b < demoBoards.size(); b++) {
    const DemoBoard& board = demoBoards[b];
    const BoardEntry& entry = boardTable[b];
    EXPECT_STREQ(entry.boardDirectory, board.boardDirectory);
    EXPECT_STREQ(entry.boardName, board.boardName);
    ASSERT_EQ(entry.conferenceCount, static_cast<int16_t>(board.conferences.size())) << board.boardName;
    for (size_t c = 0; c < board.conferences.size(); c++) {
      EXPECT_STREQ(entry.conferences[c].fileName, board.conferences[c].fileName);
      EXPECT_STREQ(entry.conferences[c].description, board.conferences[c].description);
      // buildMessagePath takes no arguments: it works from the two selected indexes and leaves its
      // result in messagePath, so both must be set before the call.
      selectedBoard = static_cast<int16_t>(b);
      selectedConference = static_cast<int16_t>(c);
      buildMessagePath();
      const int fd = openDosPath(messagePath);
      EXPECT_GE(fd, 0) << messagePath;
      if (fd >= 0) close(fd);
    }
  }
  // The working directory belongs to the whole process, and TearDownTestSuite deletes the one
  // entered above.
  fs::current_path(before);
}

TEST_F(DemoBoardTest, MessageFilesHoldWholeNumberedRecords) {
  for (const DemoBoard& board : demoBoards)
    for (size_t c = 0; c < board.conferences.size(); c++) {
      const DemoConference& conference = board.conferences[c];
      const std::string file = messageFile(board, conference);
      const std::vector<Record> records = recordsOf(file);
      ASSERT_EQ(records.size(), static_cast<size_t>(conference.messages)) << conference.fileName;
      // Sums what the records cover. Trailing bytes that recordsOf did not take up make the sum
      // smaller than the file.
      size_t bytes = 0;
      std::string lastDate;
      for (size_t i = 0; i < records.size(); i++) {
        const Record& record = records[i];
        const std::string& header = record.header;
        const std::string where = std::string(conference.fileName) + " record " + std::to_string(i + 1);
        bytes += header.size() + record.text.size();
        // std::stoi skips leading blanks and stops at the first byte after the digits, so the
        // field's padding does no harm; a field without digits throws and fails the test.
        EXPECT_EQ(std::stoi(header.substr(HEADER_NUMBER.offset, HEADER_NUMBER.width)), static_cast<int>(i + 1))
            << where;
        const std::string date = header.substr(HEADER_DATE.offset, HEADER_DATE.width);
        EXPECT_TRUE(isDigits(date, 0, 2) && date[2] == '-' && isDigits(date, 3, 2) && date[5] == '-' &&
                    isDigits(date, 6, 2))
            << where << ": date " << date;
        const std::string time = header.substr(HEADER_TIME.offset, HEADER_TIME.width);
        EXPECT_TRUE(isDigits(time, 0, 2) && time[2] == ':' && isDigits(time, 3, 2)) << where << ": time " << time;
        // Puts the year first so that plain string comparison follows time: "03-15-94" becomes
        // "9403-15". The empty lastDate sorts before the first record, and equal dates pass.
        const std::string sortable = date.substr(6, 2) + date.substr(0, 5);
        EXPECT_LE(lastDate, sortable) << where << ": dates go back";
        lastDate = sortable;
        const int conferenceAt = HEADER_CONFERENCE.offset;
        // The conference number is two bytes, low byte first, and counts from 1: bytes 2 and 0
        // mean 2. The casts keep bytes above 127 from turning negative.
        EXPECT_EQ(static_cast<uint8_t>(header[conferenceAt]) + 256 * static_cast<uint8_t>(header[conferenceAt + 1]),
                  static_cast<int>(c + 1))
            << where;
        EXPECT_NE(header.substr(HEADER_FROM.offset, HEADER_FROM.width), std::string(HEADER_FROM.width, ' ')) << where;
        EXPECT_LE(record.text.size() / BLOCK_SIZE, size_t{MAX_TEXT_BLOCKS}) << where;
        // A NUL would end the text early for code that reads it as a C string, hiding the lines
        // behind it.
        EXPECT_EQ(record.text.find('\0'), std::string::npos) << where;
        for (const std::string& line : linesOf(record.text)) EXPECT_LE(line.size(), 79u) << where << ": " << line;
      }
      EXPECT_EQ(bytes, file.size()) << conference.fileName << " ends inside a record";
    }
}

TEST_F(DemoBoardTest, HoldsTheLinesWorthShowing) {
  // Each flag needs just one fitting line anywhere on the two boards, so they are gathered over
  // all files and checked at the end.
  bool line78 = false, line79 = false, accents = false, boxes = false;
  int longMessages = 0;
  for (const DemoBoard& board : demoBoards)
    for (const DemoConference& conference : board.conferences)
      for (const Record& record : recordsOf(messageFile(board, conference))) {
        for (const std::string& line : linesOf(record.text)) {
          line78 |= line.size() == 78;
          line79 |= line.size() == 79;
          accents |= line.find("J\x81rgen M\x81ller") != std::string::npos;  // ü in code page 437
          boxes |= line.find("\xC9\xCD\xCD") != std::string::npos;          // the corner of a double frame
        }
        // The program's own line table decides what fills more than the 16 rows of the message area.
        ASSERT_LT(record.text.size(), size_t{MESSAGE_TEXT_SIZE});
        std::memcpy(messageText, record.text.data(), record.text.size());
        messageText[record.text.size()] = '\0';
        // Takes its input from the global messageText and leaves the number of rows in lineCount,
        // hence the copy for every record.
        buildLineTable();
        if (lineCount > 16) longMessages++;
      }
  EXPECT_TRUE(line78);
  EXPECT_TRUE(line79);
  EXPECT_TRUE(accents);
  EXPECT_TRUE(boxes);
  EXPECT_GE(longMessages, 20);
}

struct MatchTally {
  int64_t matches = 0;
  std::string firstSubject;
};

// Called by scanMessageFile for each match, with the MatchTally as context. The count is tested
// before it goes up, so only the first match stores its subject, copied at full field width with
// its blanks. Returning true lets the scan go on to count the rest.
bool tally(void* context, const ScanMatch& match) {
  auto& found = *static_cast<MatchTally*>(context);
  if (found.matches++ == 0)
    found.firstSubject.assign(reinterpret_cast<const char*>(match.header) + HEADER_SUBJECT.offset, HEADER_SUBJECT.width);
  return true;
}

// The example searches of README.md, with what it says they find; the end-to-end test types the second.
TEST_F(DemoBoardTest, ExampleSearchesFindWhatTheReadmeSays) {
  // Board and conference are 0-based indexes into demoBoards, so changing the order there changes
  // which file is searched.
  const struct {
    int board;
    int conference;
    const char* expression;  // UTF-8, as typed into a UTF-8 terminal
    int64_t matches;
    const char* firstSubject;
  } searches[] = {
      {0, 0, "lighthouse", 5, "BBS in a lighthouse"},
      {1, 1, "aliens&!movie", 46, "Starship designs"},
      {0, 1, "rulers", 1, "Why does it wrap?"},
      {0, 0, "House rules", 1, "Welcome to RetroNet!"},
      {0, 3, "crème brûlée", 7, "WTB: memory"},
  };
  // One state serves all the searches, so a scan must not be disturbed by what the previous one
  // left in it.
  ScanState state;
  for (const auto& search : searches) {
    const DemoBoard& board = demoBoards[static_cast<size_t>(search.board)];
    const DemoConference& conference = board.conferences[static_cast<size_t>(search.conference)];
    const std::string path = demoMessagePath(directory->string(), board, conference);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    Expression expression;
    // The messages are in code page 437, where "è" is one byte, 0x8A; its two UTF-8 bytes would
    // not match.
    prepareExpression(cp437(search.expression).c_str(), &expression);
    MatchTally found;
    scanMessageFile(state, fd, expression, tally, nullptr, &found);
    close(fd);
    EXPECT_EQ(found.matches, search.matches) << search.expression;
    std::string subject = search.firstSubject;
    // Padded to the width of the header field, as tally keeps the blanks: "WTB: memory" has 11
    // characters and gets 14 blanks.
    subject.resize(25, ' ');
    EXPECT_EQ(found.firstSubject, subject) << search.expression;
  }
}

}  // namespace
