// Tests of the main loop: Esc, the status-line flag, the F1 flag, keys that do nothing and what a search
// leaves on the status line.
#include "app/loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/testsupport/testdirectory.h"
#include "config/config.h"
#include "form/fields.h"
#include "qwk/testsupport/testrecords.h"
#include "screen/headless.h"
#include "screen/screenfile.h"
#include "screen/screenlayout.h"
#include "screen/status.h"
#include "viewer/matchlist.h"

namespace {

// The buffers and the match count are globals that outlive a test, so SetUp puts them back. The
// LoopState is new for each test, because googletest builds a new fixture object every time.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    memset(searchBuffer, 0, sizeof searchBuffer);
    clearAllFields();
    // -1 stands for no search result, which is what makes the match keys fail in the tests below.
    matchCount = -1;
  }
  LoopState state;
};

TEST_F(LoopTest, EscEndsTheLoopWhateverTheFormHolds) {
  headlessPushText("cat");
  // The z lies behind the Esc and must stay in the queue, which shows that the loop returns at
  // once.
  headlessPushKeys({KEY_LEFT, KEY_ESC, 'z'});
  runMainLoop();
  EXPECT_EQ(headlessKeysLeft(), 1);  // nothing after the Esc was read
  EXPECT_FALSE(headlessUnderrun());
  EXPECT_EQ(memcmp(searchBuffer, "cat", 3), 0);
}

// The field's first cell is at row 0, column 15, so after two typed characters the cursor belongs
// at column 17.
TEST_F(LoopTest, CursorIsPutBackOnTheEditingCellBeforeEachWait) {
  headlessPushText("ab");
  headlessPushKeys({KEY_ESC});
  runMainLoop();
  EXPECT_EQ(cursorRow(), 0);
  EXPECT_EQ(cursorColumn(), 17);
  putText("elsewhere", 23, 0, PC_WHITE, PC_RED);
  // runMainLoop works on a LoopState of its own. The fixture's state still has cursorPos 0, hence
  // column 15 here and not 17.
  placeEditCursor(state);
  EXPECT_EQ(cursorRow(), 0);
  EXPECT_EQ(cursorColumn(), 15);
  EXPECT_EQ(cellAttr(0, 15), 0x03);
}

TEST_F(LoopTest, MatchKeyWithoutResultHasTheNextKeyBlankRow23) {
  putText("No messages found.", 23, 0, PC_WHITE, PC_RED);
  // A mark just past the 78 blanks, to show if the blanking reaches too far.
  putChar('!', 23, 78, PC_WHITE, PC_RED);
  // statusPending is still 0 here, so typing a character leaves the row alone.
  handleKey(state, 'a');
  EXPECT_EQ(headlessText(23, 0, 18), "No messages found.");  // a failure text stays
  // Without a result each of these keys fails and stores 1. The text must survive the failing key
  // itself and go with the key after it, so it is painted anew for every round.
  for (KeyCode key : {KEY_CTRL_HOME, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}) {
    putText("No messages found.", 23, 0, PC_WHITE, PC_RED);
    handleKey(state, key);
    EXPECT_EQ(state.statusPending, 1);
    EXPECT_EQ(headlessText(23, 0, 18), "No messages found.");
    handleKey(state, KEY_RIGHT);
    EXPECT_EQ(state.statusPending, 0);
    EXPECT_EQ(headlessText(23, 0, 78), std::string(78, ' '));
    EXPECT_EQ(cellAttr(23, 0), 0x00);
    EXPECT_EQ(cellAttr(23, 77), 0x00);
    EXPECT_EQ(cellChar(23, 78), '!');  // columns 78 and 79 are not blanked
  }
}

TEST_F(LoopTest, UnknownExtendedKeysChangeNothingButTheHelpFlag) {
  putText("status", 23, 0, PC_WHITE, PC_RED);
  state.helpShown = 1;
  // Both planes of the screen are kept, characters and attributes, so that a change of colour
  // alone is noticed too.
  uint8_t before[2][25][80];
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++) before[0][r][c] = cellChar(r, c), before[1][r][c] = cellAttr(r, c);
  // These codes have no case in handleKey and lie above 255, so the default branch does not type
  // them either.
  for (KeyCode key : {256, 256 + 60, 256 + 115, 256 + 116, 256 + 152, 511}) {
    EXPECT_TRUE(handleKey(state, key));
    EXPECT_EQ(state.helpShown, 0);
    // Set again so that each key has to clear the flag by itself.
    state.helpShown = 1;
  }
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++) {
      EXPECT_EQ(cellChar(r, c), before[0][r][c]);
      EXPECT_EQ(cellAttr(r, c), before[1][r][c]);
    }
  EXPECT_EQ(state.cursorPos, 0);
  EXPECT_EQ(state.statusPending, 0);
}

TEST_F(LoopTest, ViewerKeysBeforeAnySearchChangeNothing) {
  putText("status", 23, 0, PC_WHITE, PC_RED);
  uint8_t before[25][80];
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++) before[r][c] = cellChar(r, c);
  // Unlike the match keys, the scroll keys report no failure: statusPending stays 0 and the status
  // text is not blanked later.
  for (KeyCode key : {KEY_HOME, KEY_END, KEY_PGUP, KEY_PGDN, KEY_UP, KEY_DOWN}) handleKey(state, key);
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++) EXPECT_EQ(cellChar(r, c), before[r][c]);
  EXPECT_EQ(state.statusPending, 0);
}

// The first row, traced: House is typed and F10 trims the rest to NULs, with the cursor at 5. Two
// steps right bring it to 7, where zzzz is typed, leaving NULs at 5 and 6. The second F10 turns
// those into blanks, so only the message with two blanks matches and the counter says 1 of 1.
TEST_F(LoopTest, TheSearchUsesTheExpressionTheFieldShows) {
  TestDirectory dir;
  memset(boardTable, 0, sizeof boardTable);
  strcpy(boardTable[0].boardDirectory, "BBS");
  boardTable[0].conferenceCount = 1;
  strcpy(boardTable[0].conferences[0].fileName, "CONF");
  boardCount = 1;
  std::filesystem::create_directory("BBS");
  // House alone is found in the first two messages and cat in the last two; the longer expressions
  // match one message each.
  writeTestFile("BBS/CONF", testFile({"House", "House  zzzz", "cat", "cat  x"}));

  struct Case {
    std::initializer_list<KeyCode> keys;  // after the search field was erased
    const char* shown;                    // the start of the search field
    // The counter tells which expression was really searched: 1 of 2 for the short one, 1 of 1 for
    // the one with blanks inside.
    const char* counter;
  };
  const Case cases[] = {
      // The trim of the first search leaves NULs after House; they show as blanks and read as blanks.
      {{'H', 'o', 'u', 's', 'e', KEY_F10, KEY_RIGHT, KEY_RIGHT, 'z', 'z', 'z', 'z', KEY_F10}, "House  zzzz",
       "Record    1 of    1"},
      {{'H', 'o', 'u', 's', 'e', ' ', ' ', 'z', 'z', 'z', 'z', KEY_F10}, "House  zzzz", "Record    1 of    1"},
      {{'c', 'a', 't', KEY_F10, KEY_RIGHT, KEY_RIGHT, 'x', KEY_F10}, "cat  x   ", "Record    1 of    1"},
      // Blanks and NULs at the end are still trimmed.
      {{'c', 'a', 't', KEY_F10, KEY_F10}, "cat   ", "Record    1 of    2"},
      {{'H', 'o', 'u', 's', 'e', KEY_F10}, "House  ", "Record    1 of    2"},
  };
  for (const Case& c : cases) {
    // The state and the field carry over from row to row, so each row first erases what the last
    // one typed.
    handleKey(state, KEY_F5);
    for (KeyCode key : c.keys) handleKey(state, key);
    EXPECT_EQ(headlessText(0, 15, static_cast<int16_t>(strlen(c.shown))), c.shown);
    EXPECT_EQ(headlessText(23, 0, 19), c.counter) << c.shown;
  }
  // The open message file is a global too and would otherwise stay open after the test.
  closeMessageFile();
}

// A screen file whose status row differs in every cell, in character and in colour.
uint8_t statusRowChar(int16_t column) { return static_cast<uint8_t>('a' + column % 26); }
// The characters repeat every 26 columns but these values do not repeat within 80, even after the
// cut to a byte. A cell painted back from the wrong column therefore shows in its colour.
uint8_t statusRowAttr(int16_t column) { return static_cast<uint8_t>(column * 5 + 1); }

std::string screenFileWithStatusRow() {
  std::string bytes(SCREEN_FILE_SIZE, '\x1F');
  for (int i = 0; i < SCREEN_FILE_HEADER_SIZE; i++) bytes[i] = static_cast<char>(SCREEN_FILE_HEADER[i]);
  for (int16_t c = 0; c < 80; c++) {
    // A cell is two bytes in the file, the character first and its attribute after it.
    bytes[screenFileCell(STATUS_ROW, c)] = static_cast<char>(statusRowChar(c));
    bytes[screenFileCell(STATUS_ROW, c) + 1] = static_cast<char>(statusRowAttr(c));
  }
  return bytes;
}

TEST_F(LoopTest, ASearchPaintsTheBackgroundBackWhereALongStatusTextReachedPastItsBlanks) {
  TestDirectory dir;
  writeTestFile("maildig.scr", screenFileWithStatusRow());
  memset(boardTable, 0, sizeof boardTable);
  strcpy(boardTable[0].boardDirectory, "BBS");
  boardTable[0].conferenceCount = 2;
  strcpy(boardTable[0].conferences[0].fileName, "CONF");
  // Listed but never written, so choosing conference 1 gives the status for a file that is not
  // found.
  strcpy(boardTable[0].conferences[1].fileName, "GONE");
  boardCount = 1;
  std::filesystem::create_directory("BBS");
  writeTestFile("BBS/CONF", testFile({"a cat"}));

  // Every status text longer than the 31 blanks of a search, whoever shows it.
  const int16_t longTexts[] = {STATUS_NO_CONFERENCE, STATUS_PAREN_MISMATCH, STATUS_NO_CONFIG};
  struct Search {
    const char* expression;
    int16_t conference;
    const char* shown;  // from column 0; blanks follow it up to column 30
  };
  const Search searches[] = {
      {"cat", 0, "Record    1 of    1"},
      {"dog", 0, "No messages found."},
      {"cat", 1, "The listed conference not found."},
      {"(cat", 0, "Search String Parentheses do not match."},
  };
  // Every long text is followed by every kind of outcome: a match, no match, a missing file and
  // unbalanced parentheses.
  for (int16_t text : longTexts) {
    for (const Search& search : searches) {
      headlessReset();
      // The screen file is loaded before the long text is shown, so that the text lies over the
      // background the search has to bring back.
      ASSERT_EQ(loadScreenFile(), STATUS_NONE);
      clearAllFields();
      showStatus(statusTexts[text]);
      handleKey(state, KEY_F5);
      headlessPushText(search.expression);
      while (headlessKeysLeft() > 0) handleKey(state, readKey());
      selectedConference = search.conference;
      handleKey(state, KEY_F10);

      const int16_t shown = static_cast<int16_t>(strlen(search.shown));
      // The first column where the background must show again. "No messages found." has 18
      // characters, so blanks fill columns 18 to 30 and the background starts at 31; the
      // parentheses text has 39 and the background starts at 39.
      const int16_t background = shown > 31 ? shown : 31;
      std::string expected = std::string(search.shown) + std::string(background - shown, ' ');
      for (int16_t c = background; c < 80; c++) expected += static_cast<char>(statusRowChar(c));
      const std::string where = std::string(statusTexts[text]) + " then " + search.shown;
      EXPECT_EQ(headlessRow(23), expected) << where;
      // The cells between the text and the background keep the white on black of the search's
      // blanks.
      for (int16_t c = shown; c < background; c++) EXPECT_EQ(cellAttr(23, c), 0x0F) << where << " " << c;
      for (int16_t c = background; c < 80; c++) EXPECT_EQ(cellAttr(23, c), statusRowAttr(c)) << where << " " << c;
    }
  }
  // A global as well; left at 1 it would point later tests at the conference without a file.
  selectedConference = 0;
  closeMessageFile();
}

}  // namespace
