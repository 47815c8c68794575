// Tests of the F10 scan: statuses, the match list, record boundaries, the search field's trimming and
// the rules of the command line.
#include "app/runsearch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/commandline.h"
#include "base/testsupport/testdirectory.h"
#include "config/config.h"
#include "form/fields.h"
#include "qwk/testsupport/testrecords.h"
#include "screen/headless.h"
#include "screen/status.h"
#include "search/record.h"
#include "viewer/matchlist.h"

namespace {

// Calls runSearch directly, without the key loop. What it reads and leaves behind is global: the
// search field, messagePath, messageFile, matchCount and searchRules. SetUp and TearDown therefore
// reset the parts these tests share, and a test that changes the rules puts them back itself.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    memset(searchBuffer, ' ', SEARCH_WIDTH);
    searchBuffer[SEARCH_WIDTH] = '\0';
    closeMessageFile();
    matchCount = -1;
    strcpy(messagePath, "conf");
  }
  // Runs before the members are destroyed, so the file is closed before the test directory goes.
  void TearDown() override { closeMessageFile(); }
  // Fills the field with blanks up to its width, then lays the expression over its start. It must
  // not be longer than SEARCH_WIDTH, as memcpy does not check.
  void type(const char* expression) {
    memset(searchBuffer, ' ', SEARCH_WIDTH);
    memcpy(searchBuffer, expression, strlen(expression));
  }
  TestDirectory dir;
};

TEST_F(ScanTest, StatusesOfTheSearch) {
  struct Case {
    const char* name;
    const char* expression;
    const std::string* file;  // nullptr: no file; the records hold NUL bytes
    int16_t status;
    int16_t matches;   // -1: no result
    // The file is opened before the parentheses are judged, so it stays open on a mismatch. With
    // both a missing file and bad parentheses, the missing file would be reported.
    bool fileOpen;
  };
  const std::string two = testFile({"a cat", "a dog"}), empty;
  const Case cases[] = {
      {"missing file", "cat", nullptr, STATUS_NO_CONFERENCE, -1, false},
      {"unbalanced parentheses", "(cat", &two, STATUS_PAREN_MISMATCH, -1, true},
      {"parentheses in the wrong order balance", ")cat(", &two, STATUS_NONE, 1, true},
      {"no match", "fish", &two, STATUS_NO_MESSAGES, -1, true},
      {"empty file", "cat", &empty, STATUS_NO_MESSAGES, -1, true},
      {"empty file, unbalanced", "cat)", &empty, STATUS_PAREN_MISMATCH, -1, true},
      {"blanks only match every message", "", &two, STATUS_NONE, 2, true},
      {"one match", "dog", &two, STATUS_NONE, 1, true},
  };
  for (const Case& c : cases) {
    // Removes the file of the row before, so that a row without a file really finds none.
    std::filesystem::remove("conf");
    if (c.file != nullptr) writeTestFile("conf", *c.file);
    // Any value other than the expected ones would do; it must not survive, even when the search
    // fails early.
    matchCount = 5;  // an earlier result is gone whatever the outcome
    type(c.expression);
    EXPECT_EQ(runSearch(), c.status) << c.name;
    EXPECT_EQ(matchCount, c.matches) << c.name;
    EXPECT_EQ(messageFile >= 0, c.fileOpen) << c.name;
  }
}

TEST_F(ScanTest, TheRulesOfTheCommandLine) {
  // cat stands alone in the first message and inside a word in the third, which separates
  // wholeWord from a plain search. The 0xE3 ends a line in QWK text, so net$ can match in front of
  // it.
  writeTestFile("conf", testFile({"a cat", "a dog", "concatenate", "Fidonet\xE3"}));
  const struct {
    TermRules rules;
    const char* expression;
    int16_t status;
    int16_t matches;
  } cases[] = {
      {{}, "cat", STATUS_NONE, 2},
      {{.wholeWord = true}, "cat", STATUS_NONE, 1},
      {{.ignoreCase = true}, "FIDONET", STATUS_NONE, 1},
      {{.regex = true}, "c.t", STATUS_NONE, 2},
      {{.regex = true}, "a (cat|dog)", STATUS_NONE, 2},  // the | of a group is the expression's own
      {{.regex = true}, "^con|net$", STATUS_NONE, 2},
      {{.regex = true}, "(cat", STATUS_PAREN_MISMATCH, -1},
      {{.regex = true}, "[(]", STATUS_NO_MESSAGES, -1},  // a parenthesis in a class does not count
      {{.regex = true}, "[cat", STATUS_BAD_EXPRESSION, -1},
      {{.wholeWord = true, .regex = true}, "c[a-z]+", STATUS_NONE, 2},
  };
  for (const auto& c : cases) {
    // runSearch reads this global at each call, both for the parenthesis check and for preparing
    // the expression.
    searchRules = c.rules;
    type(c.expression);
    EXPECT_EQ(runSearch(), c.status) << c.expression;
    EXPECT_EQ(matchCount, c.matches) << c.expression;
  }
  // Later tests expect plain terms, so the rules are switched off again.
  searchRules = TermRules{};
}

// The trim writes NULs into the field's own buffer, not into a copy.
TEST_F(ScanTest, TrimsTheFieldInPlace) {
  writeTestFile("conf", testFile({"cat"}));
  type("cat");
  runSearch();
  EXPECT_EQ(memcmp(searchBuffer, "cat", 3), 0);
  for (int i = 3; i < SEARCH_WIDTH; i++) EXPECT_EQ(searchBuffer[i], '\0') << i;
  type("c t ");
  // Trimming runs from the end and stops at the x. The blanks at 1 and 3 to 9 stay, and the NULs
  // begin at 11.
  searchBuffer[10] = 'x';  // a character after the trimmed end stops the trimming there
  runSearch();
  // Both strings are given a length of 12, so the NUL at the end is part of the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(searchBuffer), 12), std::string("c t       x\0", 12));
}

// A message's block count includes its 128-byte header, and the next header is expected that many
// blocks on. In the first row the counts 3 and 5 put the headers at 0, 384 and 384 + 640 = 1024.
TEST_F(ScanTest, RecordBoundariesFollowTheBlockCounts) {
  struct Case {
    const char* name;
    std::string file;
    // Byte positions in the file of the headers whose messages match.
    std::vector<int64_t> offsets;
  };
  // Without a count the record gets the one that fits its text; a given count is written as it is,
  // even when it is wrong.
  auto record = [](const std::string& text, const std::string& count = "") {
    TestMessage m;
    m.text = text;
    m.countField = count;
    return testRecord(m);
  };
  const std::string block(128, 'x');
  // Six letters and 122 blanks make exactly one block, so the offsets below can be counted in
  // whole blocks.
  const std::string hit = "needle" + std::string(122, ' ');
  const Case cases[] = {
      {"counts 3 and 5", record(hit + block) + record(block + block + block + hit) + record(hit), {0, 384, 1024}},
      {"count 1: no text, the next header follows", record("", "1") + record(hit), {128}},
      {"no digits: a header-only record; its text block is read as the next header",
       record(hit, "      ") + record(hit), {256}},
      {"count 0 likewise", record(hit, "0") + record(hit), {256}},
      {"a negative count likewise", record(hit, "-2") + record(hit), {256}},
      {"count 200: 127 blocks searched, the rest skipped",
       record(std::string(127 * 128, 'x') + hit + std::string(71 * 128, 'y'), "200") + record(hit), {200 * 128}},
      {"count 200 with the needle in the searched part",
       record(hit + std::string(198 * 128, 'y'), "200") + record(hit), {0, 200 * 128}},
      {"a file ending inside a header", record(hit) + std::string(100, ' '), {0}},
      {"a file ending inside a text", record(hit + hit).substr(0, 128 + 128 + 50), {0}},
      {"a text cut short inside its only block is not searched", record(hit).substr(0, 128 + 127), {}},
      {"0x1A and CR LF inside a text do not shorten it",
       record("a\x1a" "b\r\nc" + std::string(200, ' ') + "needle") + record(hit), {0, 384}},
      {"a NUL ends the searched text", record(std::string("cat\0needle", 10)) + record(hit), {256}},
  };
  // Typed once for all rows: each search turns the NULs of the last trim back into blanks and
  // trims again, so the expression stays the same.
  type("needle");
  for (const Case& c : cases) {
    writeTestFile("conf", c.file);
    const int16_t status = runSearch();
    EXPECT_EQ(status, c.offsets.empty() ? STATUS_NO_MESSAGES : STATUS_NONE) << c.name;
    // matchCount is -1 when nothing matched, which must give an empty range and not an end before
    // its start.
    std::vector<int64_t> got(matchOffsets, matchOffsets + (matchCount > 0 ? matchCount : 0));
    EXPECT_EQ(got, c.offsets) << c.name;
  }
}

TEST_F(ScanTest, KeepsTheFirstTenThousandMatchesAndStopsThere) {
  std::string file;
  // Each message is a header and one text block, 256 bytes, and one more is written than the list
  // can hold.
  for (int i = 0; i < MAX_MATCHES + 1; i++) file += testFile({"cat"});
  writeTestFile("conf", file);
  type("cat");
  EXPECT_EQ(runSearch(), STATUS_NONE);
  EXPECT_EQ(matchCount, MAX_MATCHES);
  // The last entry is the message before the surplus one, so the list keeps the first matches in
  // file order.
  EXPECT_EQ(matchOffsets[MAX_MATCHES - 1], static_cast<int64_t>(MAX_MATCHES - 1) * 256);
}

TEST_F(ScanTest, SpinnerCellIsBlankAfterwardsAndNothingElseIsPainted) {
  writeTestFile("conf", testFile({"cat", "dog"}));
  type("cat");
  // The whole row is marked, so that any cell the scan paints besides the spinner's stands out.
  for (int16_t c = 0; c < 80; c++) putChar('#', 23, c, PC_WHITE, PC_RED);
  runSearch();
  EXPECT_EQ(cellChar(23, 0), ' ');
  // The closing blank is put in the spinner's own cyan on black, not in the colours the cell had
  // before.
  EXPECT_EQ(cellAttr(23, 0), 0x03);
  EXPECT_EQ(headlessText(23, 1, 79), std::string(79, '#'));
  // The scan fills no form fields; that is left to searchSequence, which runs after it.
  EXPECT_EQ(headlessText(3, 12, 25), std::string(25, ' '));
}

TEST_F(ScanTest, AtMostOneMessageFileIsOpen) {
  writeTestFile("conf", testFile({"cat"}));
  type("cat");
  runSearch();
  const int first = messageFile;
  // POSIX hands out the lowest free descriptor, so the number repeats only if the old file was
  // closed before the new one was opened. A single leaked descriptor would change it.
  for (int i = 0; i < 20; i++) {
    runSearch();
    EXPECT_EQ(messageFile, first);  // the descriptor of the last search was closed and is reused
  }
  strcpy(messagePath, "missing");
  // The old file is closed and the old result dropped before the open is tried, so a failed open
  // leaves neither behind.
  runSearch();
  EXPECT_EQ(messageFile, -1);
  EXPECT_EQ(matchCount, -1);
}

TEST_F(ScanTest, ConfiguredPathWithMixedCaseFindsTheFile) {
  std::filesystem::create_directories("boards/bbs1");
  writeTestFile("boards/bbs1/conf1", testFile({"cat"}));
  // The path is in DOS form, with backslashes and capitals, while the directories and the file on
  // disk are in lower case.
  strcpy(messagePath, "BOARDS\\BBS1\\CONF1");
  type("cat");
  EXPECT_EQ(runSearch(), STATUS_NONE);
  // A path that ends in a backslash names a directory and no file, and gives the same status as a
  // missing file.
  strcpy(messagePath, "BOARDS\\BBS1\\");
  EXPECT_EQ(runSearch(), STATUS_NO_CONFERENCE);
  strcpy(messagePath, "\\");
  EXPECT_EQ(runSearch(), STATUS_NO_CONFERENCE);
}

// What the command line chose is what the scan reads, and the highlights with it (they mark the terms of
// searchExpression). Of the rules, only the letter case decides whether CAT is found in "a cat".
TEST_F(ScanTest, TheRulesOfTheCommandLineReachTheExpressionOfTheScan) {
  writeTestFile("conf", testFile({"a cat"}));
  type("CAT");
  // Counts through all eight combinations of the three rules. Bits 5, for example, is ignoreCase
  // and regex without wholeWord.
  for (int bits = 0; bits < 8; bits++) {
    const TermRules rules{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    applyCommandLine(CommandLine{rules, false, nullptr, nullptr});
    EXPECT_EQ(runSearch(), rules.ignoreCase ? STATUS_NONE : STATUS_NO_MESSAGES) << bits;
    // Compared whole, because the status alone would not show whether wholeWord and regex arrived.
    EXPECT_EQ(searchExpression.rules, rules) << bits;
  }
  // Everything off again: the rules, the highlights and the note in the search field's help.
  applyCommandLine(CommandLine{});
}

}  // namespace
