// Tests of the viewer: the line table, the scrolling keys, the match keys and the F10 sequence's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/loop.h"
#include "base/testsupport/testdirectory.h"
#include "config/config.h"
#include "form/fields.h"
#include "qwk/testsupport/testrecords.h"
#include "screen/headless.h"
#include "search/record.h"
#include "viewer/area.h"
#include "viewer/highlight.h"
#include "viewer/lines.h"
#include "viewer/matchlist.h"

namespace {

// Drives the viewer mostly as a user would: search() writes messages to a file, presses F10, and
// further keys go through handleKey, after which the tests read the headless screen and the
// viewer's globals. Numbered texts let view() turn the area's rows back into line numbers, so that
// a scroll can be checked as a range. The line table is tested directly, without a search. As the
// state is global, SetUp has to restore it before each test and each case of a loop.
const std::string E3 = "\xE3";

std::vector<std::string> linesOf(const std::string& text) {
  // The zeroed rest supplies the NUL at which buildLineTable stops, so the text must be shorter
  // than the buffer.
  memset(messageText, 0, sizeof messageText);
  memcpy(messageText, text.data(), text.size());
  buildLineTable();
  std::vector<std::string> lines;
  for (int i = 0; i < lineCount; i++) {
    const char* start = reinterpret_cast<const char*>(messageText + lineStarts[i]);
    size_t n = 0;
    while (n < MAX_LINE_CHARS && start[n] != '\xE3' && start[n] != '\0') n++;
    lines.emplace_back(start, n);
  }
  return lines;
}

TEST(LineTableTest, BreaksAtLineEndsAndAfter78Characters) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  std::string manyLines;
  for (int i = 0; i < 1200; i++) manyLines += "l" + E3;
  std::vector<std::string> first999(999, "l");
  // Only text before a break becomes a line. After "World", 60 blanks cause no break and stay in
  // the remainder; 116 blanks break once at 78 and leave 38 there. Exactly 78 blanks would not
  // break either, since the NUL is met before the full column is tested.
  const Case cases[] = {
      {"Hello and World, then a blank fill", "Hello" + E3 + "World" + E3 + std::string(60, ' '), {"Hello", "World"}},
      {"a fill of a whole block's rest (116 blanks) makes a line of blanks",
       "Hello" + E3 + "World" + E3 + std::string(116, ' '), {"Hello", "World", std::string(78, ' ')}},
      {"a last line end right before the terminator", "Hello" + E3 + "World" + E3, {"Hello", "World"}},
      {"a run of line ends is one break", "a" + E3 + E3 + E3 + "b" + E3, {"a", "b"}},
      {"leading line ends give an empty line 0", E3 + E3 + "Hi" + E3, {"", "Hi"}},
      {"78 characters and a line end: one break", std::string(78, 'x') + E3 + "y" + E3, {std::string(78, 'x'), "y"}},
      {"79 characters: the 79th starts a line", std::string(79, 'x') + E3, {std::string(78, 'x'), "x"}},
      {"a last line without its line end is not shown", "Hello" + E3 + "World", {"Hello"}},
      {"a blank fill of 79 makes one more line", "a" + E3 + std::string(79, ' '), {"a", std::string(78, ' ')}},
      {"empty text", "", {}},
      {"one line without line end", "just text", {}},
      {"1200 short lines stop at 999", manyLines, first999},
  };
  for (const Case& c : cases) EXPECT_EQ(linesOf(c.text), c.lines) << c.name;
  // The table still holds the last case, whose lines take two bytes each.
  EXPECT_EQ(lineStarts[999], 999 * 2);  // the start of what follows the last line kept
}

// Tests with several cases call SetUp again by hand, since the framework runs it only once per
// test. The temporary directory stays the same then, and the next search rewrites CONF in it.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    // An earlier case may have left its file open, and the test is about to forget that result.
    closeMessageFile();
    matchCount = -1;
    memset(boardTable, 0, sizeof boardTable);
    boardCount = 1;
    strcpy(boardTable[0].boardDirectory, ".");  // the message path is .\CONF
    strcpy(boardTable[0].conferences[0].fileName, "CONF");
    selectedBoard = selectedConference = 0;
    memset(searchBuffer, ' ', SEARCH_WIDTH);
    clearAllFields();
  }
  // Runs before the member dir is destroyed, so the file is closed while its directory still
  // exists.
  void TearDown() override { closeMessageFile(); }

  // Writes the messages and runs F10 for the expression.
  void search(const std::vector<TestMessage>& messages, const char* expression) {
    std::string file;
    for (const TestMessage& m : messages) file += testRecord(m);
    writeTestFile("CONF", file);
    memset(searchBuffer, ' ', SEARCH_WIDTH);
    // The field is blank-padded and has a fixed width, so the expression goes in without its NUL
    // and must not be longer than SEARCH_WIDTH.
    memcpy(searchBuffer, expression, strlen(expression));
    handleKey(state, KEY_F10);
  }
  std::string row(int16_t r) { return headlessText(r, 1, 78); }
  std::string shown(int line) {  // line `line` of the numbered test text, padded
    std::string s = "line " + std::to_string(line);
    return s + std::string(78 - s.size(), ' ');
  }
  // The lines shown in rows 6-21: their numbers, -1 for a blank row.
  std::vector<int> view() {
    std::vector<int> v;
    for (int16_t r = 6; r <= 21; r++) {
      const std::string text = row(r);
      // The -2 stands for any other content, so that leftovers on the screen cannot pass for a
      // blank row.
      v.push_back(text.rfind("line ", 0) == 0 ? std::stoi(text.substr(5)) : (text == std::string(78, ' ') ? -1 : -2));
    }
    return v;
  }
  static std::string numbered(int lines) {
    std::string text;
    for (int i = 0; i < lines; i++) text += "line " + std::to_string(i) + E3;
    return text;
  }
  // Pads to the 16 rows with -1: range(30, 39) is ten lines and six blank rows, and range(1, 0),
  // whose loop runs zero times, is a wholly blank area.
  static std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; i++) v.push_back(i);
    while (v.size() < 16) v.push_back(-1);
    return v;
  }
  TestDirectory dir;
  LoopState state;
};

TEST_F(ViewerTest, F10ShowsTheFirstMatch) {
  TestMessage other, first, second;
  other.text = "nothing here" + E3;
  first.text = "the needle" + E3 + "second line" + E3 + std::string(50, '-') + E3;  // fill shorter than a line
  first.subject = "First subject";
  first.from = "ALICE";
  first.to = "BOB";
  first.date = "12-31-93";
  first.time = "23:59";
  second.text = "another needle" + E3;
  search({other, first, second}, "needle");
  EXPECT_EQ(matchCount, 2);
  EXPECT_EQ(currentRecord, 0);
  // The counter is 19 columns wide as long as both numbers fit in four digits.
  EXPECT_EQ(headlessText(23, 0, 19), "Record    1 of    2");
  EXPECT_EQ(headlessText(3, 12, 25), "First subject" + std::string(12, ' '));
  EXPECT_EQ(headlessText(3, 50, 8), "12-31-93");
  EXPECT_EQ(headlessText(3, 60, 5), "23:59");
  EXPECT_EQ(headlessText(4, 12, 25), "ALICE" + std::string(20, ' '));
  EXPECT_EQ(headlessText(4, 50, 25), "BOB" + std::string(22, ' '));
  EXPECT_EQ(row(6), "the needle" + std::string(68, ' '));
  EXPECT_EQ(row(7), "second line" + std::string(67, ' '));
  EXPECT_EQ(row(9), std::string(78, ' '));
  EXPECT_EQ(cellAttr(6, 1), 0x03);
  EXPECT_EQ(topLine, 0);
  // Three line ends make three lines. The text takes 74 bytes, so 54 blanks fill its block, too
  // few to wrap into a fourth line.
  EXPECT_EQ(bottomLine, 2);
}

TEST_F(ViewerTest, ScrollGuardsAndPageSteps) {
  struct Step {
    KeyCode key;
    std::vector<int> view;  // the line numbers in rows 6-21 afterwards
  };
  struct Case {
    int lines;
    std::vector<Step> steps;
  };
  // PgDn stops as soon as the last line is visible, so 40 lines give the tops 0, 15 and 30. Down
  // goes on until the last line is at the top, which is why it still moves after End, from 24 to
  // 25. With 16 lines PgDn therefore does nothing, yet Down moves to 1.
  const Case cases[] = {
      {40, {{KEY_PGDN, range(15, 30)}, {KEY_PGDN, range(30, 39)}, {KEY_PGDN, range(30, 39)},
            {KEY_PGUP, range(15, 30)}, {KEY_PGUP, range(0, 15)}, {KEY_PGUP, range(0, 15)},
            {KEY_END, range(24, 39)}, {KEY_DOWN, range(25, 39)}, {KEY_HOME, range(0, 15)},
            {KEY_UP, range(0, 15)}, {KEY_DOWN, range(1, 16)}, {KEY_DOWN, range(2, 17)}, {KEY_UP, range(1, 16)}}},
      {17, {{KEY_PGDN, range(15, 16)}, {KEY_PGDN, range(15, 16)}, {KEY_END, range(1, 16)}, {KEY_PGUP, range(0, 15)}}},
      {16, {{KEY_PGDN, range(0, 15)}, {KEY_END, range(0, 15)}, {KEY_DOWN, range(1, 15)}, {KEY_HOME, range(0, 15)}}},
      {0, {{KEY_PGDN, range(1, 0)}, {KEY_DOWN, range(1, 0)}, {KEY_END, range(1, 0)}, {KEY_UP, range(1, 0)}}},
  };
  for (const Case& c : cases) {
    SetUp();
    TestMessage m;
    m.text = numbered(c.lines);
    // The empty expression matches each of these messages, so the keys act on a real result even
    // when the text has no lines.
    search({m}, "");
    EXPECT_EQ(view(), range(0, c.lines < 16 ? c.lines - 1 : 15)) << c.lines << " lines, after loading";
    int n = 0;
    for (const Step& s : c.steps) {
      handleKey(state, s.key);
      EXPECT_EQ(view(), s.view) << c.lines << " lines, step " << n++;
      // For the text without lines this is -1, equal to lineCount - 1, which is what makes the
      // PgDn guard return.
      EXPECT_EQ(bottomLine, std::min<int>(topLine + 15, lineCount - 1));
    }
  }
}

TEST_F(ViewerTest, DownOnTheLastLineAndPageUpFromFive) {
  TestMessage m;
  m.text = numbered(40);
  search({m}, "");
  handleKey(state, KEY_END);
  for (int i = 0; i < 15; i++) handleKey(state, KEY_DOWN);
  EXPECT_EQ(view(), range(39, 39));
  handleKey(state, KEY_DOWN);
  EXPECT_EQ(topLine, 39);
  handleKey(state, KEY_HOME);
  for (int i = 0; i < 5; i++) handleKey(state, KEY_DOWN);
  // Fewer than 15 lines lie above, so the step is cut short at 0 instead of reaching -10.
  handleKey(state, KEY_PGUP);
  EXPECT_EQ(topLine, 0);
}

TEST_F(ViewerTest, MatchKeysWrapAtBothEnds) {
  struct Case {
    int matches;
    std::vector<std::pair<KeyCode, int>> steps;  // key, the match shown afterwards
  };
  const Case cases[] = {
      {1, {{KEY_CTRL_PGDN, 0}, {KEY_CTRL_PGUP, 0}, {KEY_CTRL_END, 0}, {KEY_CTRL_HOME, 0}}},
      {3, {{KEY_CTRL_PGDN, 1}, {KEY_CTRL_PGDN, 2}, {KEY_CTRL_PGDN, 0}, {KEY_CTRL_PGUP, 2}, {KEY_CTRL_HOME, 0},
           {KEY_CTRL_PGUP, 2}, {KEY_CTRL_END, 2}, {KEY_CTRL_HOME, 0}}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<TestMessage> messages;
    for (int i = 0; i < c.matches; i++) {
      TestMessage m;
      m.text = numbered(30) + "match " + std::to_string(i) + E3;
      m.subject = "Subject " + std::to_string(i);
      messages.push_back(m);
    }
    search(messages, "match");
    for (auto [key, shownMatch] : c.steps) {
      handleKey(state, KEY_PGDN);  // every match key starts its record at line 0
      handleKey(state, key);
      EXPECT_EQ(currentRecord, shownMatch);
      EXPECT_EQ(headlessText(3, 12, 9), "Subject " + std::to_string(shownMatch));
      EXPECT_EQ(view(), range(0, 15));
      EXPECT_EQ(headlessText(23, 0, 19), "Record    " + std::to_string(shownMatch + 1) + " of    " +
                                             std::to_string(c.matches));
      EXPECT_EQ(state.statusPending, 0);
    }
  }
}

TEST_F(ViewerTest, ACounterBlanksWhatAWiderOneLeftAndCoversNothingElse) {
  TestMessage m;
  m.text = "hit" + E3;
  search(std::vector<TestMessage>(3, m), "hit");
  // Column 19 is the first one past a 19-column counter.
  putText("#", 23, 19, PC_WHITE, PC_BLACK);  // beside the counter: counters of one width never touch it
  handleKey(state, KEY_CTRL_PGDN);
  EXPECT_EQ(headlessText(23, 0, 20), "Record    2 of    3#");

  // This fills the match list to its limit, and the five-digit total widens the counter to 20
  // columns.
  search(std::vector<TestMessage>(MAX_MATCHES, m), "hit");
  EXPECT_EQ(headlessText(23, 0, 20), "Record    1 of 10000");
  handleKey(state, KEY_CTRL_END);
  EXPECT_EQ(headlessText(23, 0, 21), "Record 10000 of 10000");
  handleKey(state, KEY_CTRL_HOME);
  // The counter before it took 21 columns and this one takes 20, so a single blank has to cover
  // the final 0 in column 20.
  EXPECT_EQ(headlessText(23, 0, 21), "Record    1 of 10000 ");
  EXPECT_EQ(cellAttr(23, 20), 0x0F);  // the blank keeps the cell's colours, as the counter's text does
}

TEST_F(ViewerTest, WithoutAResultTheMatchKeysBlankTheAreaAndScrollingDoesNothing) {
  TestMessage m;
  m.text = numbered(20);
  // A search that succeeds comes first, so that the failed one has a result to discard.
  search({m}, "line");
  search({m}, "absent");  // a failed search leaves no result
  EXPECT_EQ(headlessText(23, 0, 18), "No messages found.");
  // Text painted by hand shows which keys draw: scrolling must leave it in place, and a match key
  // must blank it.
  for (int16_t r = 6; r <= 21; r++) putText("stale", r, 1, PC_CYAN, PC_BLACK);
  putText("stale", 3, 12, PC_CYAN, PC_BLACK);
  handleKey(state, KEY_PGDN);
  handleKey(state, KEY_END);
  EXPECT_EQ(row(6).substr(0, 5), "stale");
  handleKey(state, KEY_CTRL_PGDN);
  EXPECT_EQ(view(), range(1, 0));
  EXPECT_EQ(headlessText(3, 12, 25), std::string(25, ' '));
  // Without a result the match key leaves the message on the status row pending, and the next key,
  // whatever it is, clears it.
  EXPECT_EQ(state.statusPending, 1);
  EXPECT_EQ(headlessText(23, 0, 18), "No messages found.");
  handleKey(state, 'x');
  EXPECT_EQ(headlessText(23, 0, 78), std::string(78, ' '));
}

TEST_F(ViewerTest, TextBytesGoToTheScreenAsTheyStand) {
  TestMessage m;
  // Sent to a terminal as they are, these control bytes would clear the screen or move the cursor.
  // Here each byte must fill exactly one cell, so the row is as long as the string.
  const std::string line = "esc \x1b[2J tab \t cr \r bell \a box \xC9\xCD\xBB";
  m.text = line + E3;
  search({m}, "");
  EXPECT_EQ(row(6), line + std::string(78 - line.size(), ' '));
}

TEST_F(ViewerTest, ATruncatedFileEndsTheTextAndKeepsTheKeysWorking) {
  TestMessage a, b;
  a.text = numbered(30) + "hit" + E3;
  b.text = "hit" + E3;
  search({a, b}, "hit");
  ASSERT_EQ(matchCount, 2);
  // Keeps the first header and one of its two text blocks. The second record began at offset 384,
  // now past the end of the file, although the match list still holds it.
  ASSERT_EQ(truncate("CONF", 128 + 128), 0);
  handleKey(state, KEY_CTRL_HOME);
  EXPECT_EQ(lineCount, 17);  // the lines of the one text block left
  handleKey(state, KEY_CTRL_PGDN);
  EXPECT_EQ(lineCount, 0);
  EXPECT_EQ(headlessText(3, 12, 25), std::string(25, ' '));
  // Nothing is compared here: the keys only have to get through a text without lines, and the last
  // one goes back to the record that can still be read.
  for (KeyCode key : {KEY_PGDN, KEY_END, KEY_DOWN, KEY_UP, KEY_CTRL_PGUP}) handleKey(state, key);
}

// The switch is a global, so TearDown has to turn it off again, or the tests that run afterwards
// would draw with highlights. Calling SetUp by hand for each case turns it back on.
class HighlightTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    highlightMatches = true;
  }
  void TearDown() override {
    highlightMatches = false;
    ViewerTest::TearDown();
  }
  // The colours of the 78 cells of a row of the area: H highlighted, . the text's own, ? anything else.
  static std::string colours(int16_t r) {
    std::string s;
    for (int16_t c = 1; c <= 78; c++) {
      const uint8_t a = cellAttr(r, c);
      s += a == HIGHLIGHT_BACKGROUND * 16 + HIGHLIGHT_FOREGROUND ? 'H' : a == 0x03 ? '.' : '?';
    }
    return s;
  }
};

TEST_F(HighlightTest, EveryOccurrenceOfATermThatIsNotNegatedAndNothingElse) {
  struct Case {
    const char* name;
    std::string text;
    const char* expression;
    std::vector<std::string> rows;  // colours of rows 6, 7, ...; columns not given and later rows are "."
  };
  // Two cases follow from how the bytes lie. In "cat & dog" the terms are "cat " and " dog", so
  // only the & stays plain. In the wrapped case "ne" fills columns 77 and 78 and "edle" opens the
  // next row, while a match across a line end marks a byte that no cell shows.
  const Case cases[] = {
      {"each term, letter case included", "cat, dog, Cat, cat" + E3, "cat&dog", {"HHH..HHH.......HHH"}},
      {"a negated term is not highlighted", "cat and dog" + E3, "cat|!dog", {"HHH........"}},
      {"a \"!\" before an operator negates nothing", "cat and dog" + E3, "!cat&dog", {"HHH.....HHH"}},
      {"parentheses are dropped from a term", "a needle" + E3, "ne(ed)le", {"..HHHHHH"}},
      {"overlapping occurrences", "aaa b" + E3, "aa", {"HHH.."}},
      {"blanks belong to the terms", "cat & dog" + E3, "cat & dog", {"HHHH.HHHH"}},
      {"a term split by the wrap at 78 columns", std::string(76, 'x') + "needle" + E3, "needle",
       {std::string(76, '.') + "HH", "HHHH"}},
      {"a term that holds a line end", "first one" + E3 + "two after" + E3, "one\xE3two",
       {"......HHH", "HHH......"}},
      {"the empty expression highlights nothing", "text" + E3, "", {"...."}},
  };
  for (const Case& c : cases) {
    SetUp();
    TestMessage m;
    m.text = c.text;
    search({m}, c.expression);
    // Without this check a blank area could pass for a message with nothing highlighted.
    ASSERT_EQ(matchCount, 1) << c.name;
    for (int16_t r = 6; r <= 21; r++) {
      const size_t i = static_cast<size_t>(r - 6);
      std::string expected = i < c.rows.size() ? c.rows[i] : "";
      // The rows given must not exceed 78 characters, as the subtraction is unsigned.
      expected += std::string(78 - expected.size(), '.');
      EXPECT_EQ(colours(r), expected) << c.name << ", row " << r;
    }
  }
}

TEST_F(HighlightTest, AMessageOpensOnThePageOfItsFirstHighlightedLine) {
  struct Case {
    int line;     // of the first "mark" among 40 lines; -1: only in the tail after the last line end
    int16_t top;  // the line on row 6 once the message is shown
  };
  // Neighbouring pages share a line: 15 is the last row of the first page and opens there, while
  // 16 needs the page from 15. In the same way 30 still opens at 15, and 31 opens at 30.
  const Case cases[] = {{-1, 0}, {0, 0}, {15, 0}, {16, 15}, {30, 15}, {31, 30}, {39, 30}};
  for (const Case& c : cases) {
    SetUp();
    TestMessage m{.text = ""}, other;
    for (int i = 0; i < 40; i++) m.text += "line " + std::to_string(i) + (i == c.line ? " mark" : "") + E3;
    // The lines take 310 bytes, and "mark" with the 70 blanks that fill the third block makes 74
    // characters. That is too short to wrap, so the match stays in the remainder and no shown line
    // is highlighted.
    if (c.line == -1) m.text += "mark";
    other.text = "mark" + E3;
    search({m, other}, "mark");
    EXPECT_EQ(topLine, c.top) << c.line;
    EXPECT_EQ(view(), range(c.top, std::min(c.top + 15, 39))) << c.line;
    handleKey(state, KEY_CTRL_PGDN);
    EXPECT_EQ(topLine, 0) << c.line;
    handleKey(state, KEY_CTRL_PGUP);  // a match key opens the message on its page too
    EXPECT_EQ(topLine, c.top) << c.line;
  }
  // From there the keys scroll as ever.
  handleKey(state, KEY_PGUP);
  EXPECT_EQ(topLine, 15);

  highlightMatches = false;
  TestMessage late;
  late.text = numbered(31) + "mark" + E3;
  search({late}, "mark");
  EXPECT_EQ(topLine, 0);
  for (int16_t r = 6; r <= 21; r++) EXPECT_EQ(colours(r), std::string(78, '.')) << r;
}

}  // namespace
