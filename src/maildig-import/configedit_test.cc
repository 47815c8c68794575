// Tests of config.qwk as the import reads and extends it: the same reading as the program's own
// loadConfig, and additions that leave every board and conference already there as it was.
#include "configedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/importruns.h"

namespace {

// The separator follows every item, the last one too, so the caller's next token can be joined on
// directly: numbered("F", 2, " d ") gives "F0 d F1 d ".
std::string numbered(const char* prefix, int n, const char* between) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(prefix) + std::to_string(i) + between;
  return s;
}

// A NUL byte ends a token's value where the program keeps it, not the token.
const char NUL_TOKENS[] = "2 b/\0x ONE\0 one 1 F\0.MSG d\0e b/ TWO two 1 \0 \0\n";

// Inputs shared by the two tests below, each a whole config.qwk. The literal with \x1A is split
// because a hex escape would otherwise take the digit 2 after it as its own. The NUL entry is
// built with an explicit length, as a construction from the bare pointer would stop at the first
// NUL; the minus one drops the literal's own terminator.
const struct {
  const char* name;
  std::string bytes;
} FILES[] = {
    {"one token per line", "1\r\nD:\\BOARDS\\\r\nBBS1\r\nFirst_board\r\n2\r\nCONF1\r\nMain\r\nCONF2\r\nOther\r\n"},
    {"all on one line, no line end", "2 boards/ A Board_A 1 C0 Main boards/ B Board_B 0"},
    {"line feeds, odd blanks", "\t2\n\nX\\ A   Name\n1\fF V\nY/ B N2 +1 G W\n"},
    {"a board name with a blank shifts the tokens", "2 base dir Two words 1 F D base2 dir2 N2 0\n"},
    {"more conferences than the table", "2 b/ ONE one 55 " + numbered("F", 55, " d ") + "b/ TWO two 1 G e\n"},
    {"negative counts", "2 b/ ONE one -3 b/ TWO two 1 G e\n"},
    {"text after the file's end mark", "1 b/ ONE one 1 F d\r\n\x1A" "2 junk\r\n"},
    {"more boards than the table", "12 " + numbered("b/ D", 12, " n 0 ")},
    {"tokens longer than their fields", "1 " + std::string(30, 'b') + " " + std::string(20, 'd') + " " +
                                           std::string(50, 'n') + " 1 " + std::string(15, 'f') + " " +
                                           std::string(25, 'e') + "\n"},
    {"a number with text stuck to it", "1 b/ ONE one 1x F\n"},
    {"fewer boards than announced", "3 b/ ONE one 0\n"},
    {"fewer conferences than announced", "1 b/ ONE one 4 F d G\n"},
    {"no number of boards", "boards/ A Board 0\n"},
    {"empty", ""},
    {"NUL bytes inside tokens", std::string(NUL_TOKENS, sizeof NUL_TOKENS - 1)},
};

// Leaves out the counts and byte positions that parseConfig records, so that only the values the
// program itself would hold are compared.
std::vector<ProgramBoard> asProgram(const ConfigFile& file) {
  std::vector<ProgramBoard> boards;
  for (const ConfigBoard& b : file.boards) {
    ProgramBoard p{b.baseDirectory, b.boardDirectory, b.boardName, {}};
    for (const ConfigConference& c : b.conferences) p.conferences.emplace_back(c.fileName, c.description);
    boards.push_back(p);
  }
  return boards;
}

// The same bytes go through both readers: parseConfig takes them from memory, the program's loader
// from a config.qwk on disk.
TEST(ConfigFileTest, ReadsAsTheProgramReads) {
  for (const auto& f : FILES) {
    SCOPED_TRACE(f.name);
    TestDirectory scratch("maildig");
    writeTestFile("config.qwk", f.bytes);
    EXPECT_EQ(asProgram(parseConfig(f.bytes)), loadByProgram("."));
  }
}

TEST(ConfigFileTest, AdditionsKeepWhatIsThereAndReadBackInTheProgram) {
  for (const auto& f : FILES) {
    SCOPED_TRACE(f.name);
    const ConfigFile file = parseConfig(f.bytes);
    // When the tokens ran out, added ones would be read in place of the missing ones. With "3 b/
    // ONE one 0" a new board would become the second of the three announced.
    if (file.cutShort) continue;
    std::vector<ProgramBoard> expected = asProgram(file);
    std::vector<std::vector<ConfigConference>> added(file.boards.size());
    for (size_t b = 0; b < file.boards.size(); b++) {
      // A full board keeps an empty list in added, and renderConfig then leaves its count and
      // tokens alone. The board that announces 55 conferences is such a case.
      if (conferenceRoom(file.boards[b]) == 0) continue;
      const std::string name = "NEW" + std::to_string(b) + ".MSG";
      added[b].push_back({name, "Added"});
      expected[b].conferences.emplace_back(name, "Added");
    }
    std::vector<NewBoard> boards;
    if (boardRoom(file) > 0) {
      boards.push_back({"boards/", "PKT", "Packet_board", {{"C0001.MSG", "Main"}, {"C0002.MSG", "Other"}}});
      expected.push_back({"boards/", "PKT", "Packet_board", {{"C0001.MSG", "Main"}, {"C0002.MSG", "Other"}}});
    }
    const std::string rendered = renderConfig(file, added, boards);
    TestDirectory scratch("maildig");
    writeTestFile("config.qwk", rendered);
    EXPECT_EQ(loadByProgram("."), expected) << rendered;
    // What follows the end mark is kept too.
    const std::string tail = f.bytes.substr(file.contentsEnd);
    // The tail begins with the end mark itself, as contentsEnd is the mark's position. Without a
    // mark it is the size of the file, so the tail is empty and the check holds trivially.
    EXPECT_EQ(rendered.substr(rendered.size() - tail.size()), tail);
  }
}

// Compares exact bytes. In the first case both counts go from 1 to 2 in place, while the new
// conference and the new board are inserted at the same offset, conference first. The empty file
// has no count to replace, so "1" is inserted ahead of the board, with CR LF as the line end
// because there is no line feed to go by.
TEST(ConfigFileTest, NewTokensGoOnLinesOfTheirOwnInTheFilesStyle) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"CR LF", "1\r\nb/\r\nA\r\nBoard\r\n1\r\nC1\r\nOne\r\n",
       "2\r\nb/\r\nA\r\nBoard\r\n2\r\nC1\r\nOne\r\nN.MSG\r\nNew\r\nboards/\r\nP\r\nP_board\r\n1\r\nC2\r\nTwo\r\n"},
      {"LF, no line end at the end", "1\nb/\nA\nBoard\n1\nC1\nOne",
       "2\nb/\nA\nBoard\n2\nC1\nOne\nN.MSG\nNew\nboards/\nP\nP_board\n1\nC2\nTwo\n"},
      {"empty", "", "1\r\nboards/\r\nP\r\nP_board\r\n1\r\nC2\r\nTwo\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigFile file = parseConfig(c.before);
    std::vector<std::vector<ConfigConference>> added(file.boards.size());
    if (!added.empty()) added[0].push_back({"N.MSG", "New"});
    EXPECT_EQ(renderConfig(file, added, {{"boards/", "P", "P_board", {{"C2", "Two"}}}}), c.after);
  }
}

// Room comes from the announced count, not from the entries kept, and stays between 0 and the
// limit: 60 conferences leave 0 rather than -10, and -2 leaves 50 rather than 52. The limits are
// 10 boards and 50 conferences a board.
TEST(ConfigFileTest, RoomFollowsTheCounts) {
  const struct {
    std::string bytes;
    int boards;
    int conferences;  // of board 0
  } cases[] = {
      {"1 b/ A a 0", 9, 50},
      {"1 b/ A a 50 " + numbered("F", 50, " d "), 9, 0},
      {"1 b/ A a 60 " + numbered("F", 60, " d "), 9, 0},
      {"1 b/ A a -2", 9, 50},
      {"10 " + numbered("b/ D", 10, " n 0 "), 0, 50},
      {"11 " + numbered("b/ D", 11, " n 0 "), 0, 50},
  };
  for (const auto& c : cases) {
    const ConfigFile file = parseConfig(c.bytes);
    EXPECT_EQ(boardRoom(file), c.boards) << c.bytes;
    // Every case announces at least one board, so board 0 exists; at() would throw if a new case
    // did not.
    EXPECT_EQ(conferenceRoom(file.boards.at(0)), c.conferences) << c.bytes;
  }
}

}  // namespace
