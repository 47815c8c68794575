// Tests of reading config.qwk and composing the message path.
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"

namespace {

// Checks the loader and the path composer through the global tables: a table case writes its text
// as config.qwk into a fresh TestDirectory, clears the tables with resetConfig, calls loadConfig
// and compares boardTable with the expected boards. The path tests go on to set the selection and
// call buildMessagePath, or fill the table by hand. The order matters, because loadConfig looks in
// the current directory and leaves fields without a token unchanged.
struct ExpectedBoard {
  std::string base, directory, name;
  int16_t conferences;
  std::vector<std::pair<std::string, std::string>> entries;  // the first few conferences
};

struct ConfigCase {
  const char* name;
  std::string file;
  std::vector<ExpectedBoard> boards;
};

// An empty file leaves boardCount as it was, so without this reset a case would see the boards of
// the one before it. The zeros also make names that no token fills read as empty strings.
void resetConfig() {
  memset(boardTable, 0, sizeof boardTable);
  boardCount = 0;
  selectedBoard = selectedConference = 0;
}

// The base directory brings its own trailing backslash, which the path test depends on; the
// underscore keeps the board name one token.
const std::string ONE_PER_LINE = "1\r\nD:\\BOARDS\\\r\nBBS1\r\nFirst_board\r\n2\r\nCONF1\r\nMain\r\nCONF2\r\nOther\r\n";
const ExpectedBoard FIRST_BOARD{"D:\\BOARDS\\", "BBS1", "First_board", 2, {{"CONF1", "Main"}, {"CONF2", "Other"}}};

// conferences(2) gives " F0 D0 F1 D1"; the leading blank lets it follow a count directly.
std::string conferences(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += " F" + std::to_string(i) + " D" + std::to_string(i);
  return s;
}

// Each board ends with a conference count of 0, so the next board's base directory is the very
// next token.
std::string boards(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += " B" + std::to_string(i) + " D" + std::to_string(i) + " N" + std::to_string(i) + " 0";
  return s;
}

// What boards(11) must load as: B0 to B9, with B10 left out because the table holds ten.
std::vector<ExpectedBoard> tenBoards() {
  std::vector<ExpectedBoard> v;
  for (int i = 0; i < 10; i++)
    v.push_back({"B" + std::to_string(i), "D" + std::to_string(i), "N" + std::to_string(i), 0, {}});
  return v;
}

TEST(ConfigTest, TokensAreReadByTheReadingPatterns) {
  const ConfigCase cases[] = {
      {"one token per line", ONE_PER_LINE, {FIRST_BOARD}},
      {"all on one line", "1 D:\\BOARDS\\ BBS1 First_board 2 CONF1 Main CONF2 Other", {FIRST_BOARD}},
      {"tabs, form feeds, runs of blanks", "\t1\f\vD:\\BOARDS\\  \t BBS1\nFirst_board\n\n2 CONF1 Main CONF2 Other\n",
       {FIRST_BOARD}},
      {"a blank in a name shifts the later tokens", "2 B1 DIR First board 1 C1 D1",
       {{"B1", "DIR", "First", 0, {}}, {"board", "1", "C1", 0, {}}}},
      {"empty file", "", {}},
      {"zero boards", "0 B1 DIR Name 1 C1 D1", {}},
      {"first token not a number", "x 1 B1", {}},
      {"more conferences announced than listed", "1 B D N 3 C1 D1", {{"B", "D", "N", 3, {{"C1", "D1"}, {"", ""}, {"", ""}}}}},
      {"nothing after 0x1A is read", std::string("1 B D N 2 C1 D1\x1a C2 D2"), {{"B", "D", "N", 2, {{"C1", "D1"}, {"", ""}}}}},
      {"a long token keeps its first width - 1 characters and is consumed whole",
       "1 ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789ABCDEF " + std::string(50, 'n') + " 1 LONGFILENAME.MSG A_description_of_30_characters",
       {{"ABCDEFGHIJKLMNOPQRS", "0123456789AB", std::string(40, 'n'), 1, {{"LONGFILENAME", "A_description_of_30"}}}}},
      {"board count above ten: the first ten are stored", "12" + boards(11), tenBoards()},
      {"a huge board count", "99999" + boards(11), tenBoards()},
      {"negative board count", "-3 B D N 0", {}},
      {"a number stops at its first non-digit", "1 B D N 1x C1 D1", {{"B", "D", "N", 1, {{"x", "C1"}}}}},
      {"a sign alone is a text token", "1 B D N - C1", {{"B", "D", "N", 0, {}}}},
      {"conferences beyond fifty are read and dropped",
       "2 B1 D1 N1 60" + conferences(60) + " B2 D2 N2 1 LAST Last",
       {{"B1", "D1", "N1", 50, {{"F0", "D0"}, {"F1", "D1"}}}, {"B2", "D2", "N2", 1, {{"LAST", "Last"}}}}},
      {"a negative conference count reads no conferences", "2 B1 D1 N1 -5 B2 D2 N2 1 C D",
       {{"B1", "D1", "N1", 0, {}}, {"B2", "D2", "N2", 1, {{"C", "D"}}}}},
      {"a huge conference count", "1 B D N 99999999" + conferences(3), {{"B", "D", "N", 50, {{"F0", "D0"}, {"F1", "D1"}}}}},
      {"a file many times the size of the reading window",
       std::string(5000, ' ') + "1 B D N 1 " + std::string(9000, 'F') + " D1", {{"B", "D", "N", 1, {{"FFFFFFFFFFFF", "D1"}}}}},
      {"a NUL ends a value, not its token", std::string("1 B\0x D N\0 1 F\0.MSG \0D", 22),
       {{"B", "D", "N", 1, {{"F", ""}}}}},
  };
  for (const ConfigCase& c : cases) {
    TestDirectory dir;
    writeTestFile("config.qwk", c.file);
    resetConfig();
    EXPECT_EQ(loadConfig(), STATUS_NONE) << c.name;
    // Fatal, unlike the checks below, since the loop that follows would otherwise compare entries
    // that the load did not fill.
    ASSERT_EQ(boardCount, static_cast<int16_t>(c.boards.size())) << c.name;
    for (size_t i = 0; i < c.boards.size(); i++) {
      const BoardEntry& b = boardTable[i];
      const ExpectedBoard& e = c.boards[i];
      EXPECT_EQ(b.baseDirectory, e.base) << c.name;
      EXPECT_EQ(b.boardDirectory, e.directory) << c.name;
      EXPECT_EQ(b.boardName, e.name) << c.name;
      EXPECT_EQ(b.conferenceCount, e.conferences) << c.name;
      // Walks the listed entries only, so the case with 60 conferences expects a count of 50 yet
      // compares just F0 and F1.
      for (size_t j = 0; j < e.entries.size(); j++) {
        EXPECT_EQ(b.conferences[j].fileName, e.entries[j].first) << c.name << " conference " << j;
        EXPECT_EQ(b.conferences[j].description, e.entries[j].second) << c.name << " conference " << j;
      }
    }
  }
}

TEST(ConfigTest, MissingFileIsReportedAndLeavesNoBoards) {
  TestDirectory dir;
  resetConfig();
  EXPECT_EQ(loadConfig(), STATUS_NO_CONFIG);
  EXPECT_EQ(boardCount, 0);
  // Both selections are 0 and the cleared table holds empty names, so only the separator is left.
  buildMessagePath();
  EXPECT_STREQ(messagePath, "\\");
}

TEST(ConfigTest, FileNameIsFoundWithoutRegardToCase) {
  TestDirectory dir;
  writeTestFile("CONFIG.QWK", ONE_PER_LINE);
  resetConfig();
  EXPECT_EQ(loadConfig(), STATUS_NONE);
  EXPECT_EQ(boardCount, 1);
}

TEST(ConfigTest, MessagePathJoinsTheTokensWithOneBackslash) {
  TestDirectory dir;
  writeTestFile("config.qwk", ONE_PER_LINE);
  resetConfig();
  loadConfig();
  selectedConference = 1;
  buildMessagePath();
  EXPECT_STREQ(messagePath, "D:\\BOARDS\\BBS1\\CONF2");
  // Without its trailing backslash the base runs straight into the board directory, as the
  // composer adds one only before the file name.
  strcpy(boardTable[0].baseDirectory, "D:\\BOARDS");
  selectedConference = 0;
  buildMessagePath();
  EXPECT_STREQ(messagePath, "D:\\BOARDSBBS1\\CONF1");
  selectedConference = 3;  // beyond the board's conferences: an empty file name
  // Index 3 is still inside the array of 50 entries, where resetConfig left zeros.
  buildMessagePath();
  EXPECT_STREQ(messagePath, "D:\\BOARDSBBS1\\");
}

TEST(ConfigTest, LongestTokensFillTheMessagePath) {
  resetConfig();
  strcpy(boardTable[0].baseDirectory, std::string(19, 'b').c_str());
  strcpy(boardTable[0].boardDirectory, std::string(12, 'd').c_str());
  strcpy(boardTable[0].conferences[0].fileName, std::string(12, 'f').c_str());
  buildMessagePath();
  // 19 + 12 + 1 + 12 = 44, which with the NUL fills the 45 bytes of messagePath.
  EXPECT_EQ(strlen(messagePath), 44u);
}

}  // namespace
