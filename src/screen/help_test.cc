// Tests of the help displays and of the F1 rule in the main loop.
#include "screen/help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/commandline.h"
#include "app/loop.h"
#include "form/fields.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "screen/status.h"

namespace {

// Checks that each help display paints its text, takes one key and puts the screen back, and that
// repeated F1 keys in the main loop alternate between the two. SetUp paints a pattern and save()
// copies it; a test queues its keys before it opens a help, because the help reads them before it
// returns, and then compares the screen through unchanged(). Where the screen under an open help
// matters, look() is set as the watcher and copies it into seen.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    // A screen in which every cell differs, so that anything not restored shows.
    for (int16_t r = 0; r < 25; r++)
      for (int16_t c = 0; c < 80; c++)
        putChar(static_cast<uint8_t>(r * 7 + c), r, c, static_cast<int16_t>(c % 16), static_cast<int16_t>(r % 16));
    save();
  }
  void save() {
    for (int16_t r = 0; r < 25; r++)
      for (int16_t c = 0; c < 80; c++) chars[r][c] = cellChar(r, c), attrs[r][c] = cellAttr(r, c);
  }
  bool unchanged() {
    for (int16_t r = 0; r < 25; r++)
      for (int16_t c = 0; c < 80; c++)
        if (chars[r][c] != cellChar(r, c) || attrs[r][c] != cellAttr(r, c)) return false;
    return true;
  }
  uint8_t chars[25][80], attrs[25][80];
};

TEST_F(HelpTest, WindowLinesAreFramedAndFortyTwoWide) {
  for (int16_t n = 1; n <= 20; n++) EXPECT_EQ(strlen(helpWindowLine(n)), 42u) << n;
  EXPECT_EQ(std::string(helpWindowLine(1)).substr(0, 1), "\xC9");
  // The corner and 16 bars fill offsets 0 to 16, so this slice starts at the last bar before the
  // title.
  EXPECT_EQ(std::string(helpWindowLine(1)).substr(16, 8), "\xCD HELP \xCD");
  EXPECT_EQ(std::string(helpWindowLine(2)), "\xBA ESC = Exit Program" + std::string(21, ' ') + "\xBA");
  EXPECT_EQ(std::string(helpWindowLine(19)), "\xBA     Press any key to continue..." + std::string(7, ' ') + "\xBA");
  EXPECT_EQ(std::string(helpWindowLine(20)), "\xC8" + std::string(40, '\xCD') + "\xBC");
}

// The screen as it stood when the last key was taken.
struct Seen {
  std::string rows[25];
  uint8_t attrs[25][80];
  int16_t cursorRow, cursorColumn;
} seen;

void look() {
  for (int16_t r = 0; r < 25; r++) {
    seen.rows[r] = headlessRow(r);
    for (int16_t c = 0; c < 80; c++) seen.attrs[r][c] = cellAttr(r, c);
  }
  seen.cursorRow = cursorRow();
  seen.cursorColumn = cursorColumn();
}

TEST_F(HelpTest, FieldHelpShowsUntilAKeyThenPutsRowsBack) {
  headlessWatch(look);
  headlessPushKeys({KEY_ESC});
  showFieldHelp(FIELD_SEARCH);
  EXPECT_EQ(seen.rows[23].substr(0, 59), statusTexts[5]);
  // White, 15, in the low four bits and green, 2, in the high four make 0x2F.
  EXPECT_EQ(seen.attrs[23][0], 0x2F);
  EXPECT_EQ(seen.attrs[23][58], 0x2F);
  // The text is 59 characters long and ends in column 58, so column 59 must still hold the
  // pattern.
  EXPECT_EQ(seen.attrs[23][59], attrs[23][59]);
  EXPECT_EQ(seen.rows[23].substr(59), std::string(reinterpret_cast<char*>(chars[23]) + 59, 21));
  EXPECT_EQ(seen.cursorRow, 23);
  EXPECT_EQ(seen.cursorColumn, 58);
  EXPECT_EQ(headlessKeysLeft(), 0);
  EXPECT_FALSE(headlessUnderrun());
  EXPECT_TRUE(unchanged());
  // restoreRegion leaves the cursor on the last cell of its rectangle, here the screen's bottom
  // right corner.
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorColumn(), 79);
}

TEST_F(HelpTest, EmptyFieldHelpStillWaitsForAKey) {
  headlessPushKeys({'x', 'y'});
  showFieldHelp(FIELD_SUBJECT);
  // One of the two keys remains, so the help took exactly one although it had nothing to show.
  EXPECT_EQ(headlessKeysLeft(), 1);
  EXPECT_TRUE(unchanged());
}

TEST_F(HelpTest, KeyHelpWindowRestoresRowsOneToTwentyTwo) {
  headlessWatch(look);
  headlessPushKeys({KEY_ESC});
  showHelpWindow();
  for (int16_t n = 1; n <= 20; n++) EXPECT_EQ(seen.rows[n].substr(20, 42), helpWindowLine(n)) << n;
  EXPECT_EQ(seen.attrs[1][20], 0x2F);
  EXPECT_EQ(seen.attrs[20][61], 0x2F);
  EXPECT_EQ(seen.rows[21], headlessRow(21));
  EXPECT_EQ(seen.cursorRow, 25);  // no cursor is visible while the window waits
  EXPECT_TRUE(unchanged());
  EXPECT_EQ(cursorRow(), 22);
  EXPECT_EQ(cursorColumn(), 61);
  EXPECT_FALSE(headlessUnderrun());
}

// What the loop does with F1 sequences, seen by the keys each help consumes and the screen it leaves.
TEST_F(HelpTest, SecondF1OpensTheKeyHelpAndAnyOtherKeyResetsTheRule) {
  LoopState state;
  memset(searchBuffer, ' ', SEARCH_WIDTH);
  clearAllFields();
  save();
  struct Step {
    KeyCode key;
    int16_t helpShownAfter;
  };
  // The second F1 sets helpShown back to 0, so the third opens the field help again instead of the
  // window.
  const Step steps[] = {{KEY_F1, 1}, {KEY_F1, 0}, {KEY_F1, 1}, {KEY_RIGHT, 0}, {KEY_F1, 1}, {'a', 0}, {KEY_F1, 1}};
  for (const Step& s : steps) {
    // Without this key the empty queue would supply an Esc and record an underrun, failing the
    // check after the loop.
    if (s.key == KEY_F1) headlessPushKeys({'z'});  // closes whichever help opens
    handleKey(state, s.key);
    EXPECT_EQ(state.helpShown, s.helpShownAfter) << s.key;
    EXPECT_EQ(headlessKeysLeft(), 0) << s.key;
  }
  EXPECT_FALSE(headlessUnderrun());
}

// The rules of the search that the command line turns on are named after the search field's help;
// with none, the help is the text it always was.
TEST_F(HelpTest, TheSearchFieldsHelpNamesTheRulesTheCommandLineTurnedOn) {
  const std::string help = statusTexts[STATUS_FIELD_HELP + FIELD_SEARCH];
  const std::string boardHelp = statusTexts[STATUS_FIELD_HELP + FIELD_BOARD];
  struct Case {
    TermRules rules;
    bool highlight;
    std::string shown;  // from column 0 of row 23; the cells after it keep what they showed
  };
  const Case cases[] = {
      {{false, false, false}, false, help},
      {{false, false, false}, true, help},
      {{true, false, false}, false, help + "  Options: -i"},
      {{false, true, false}, false, help + "  Options: -w"},
      {{true, false, true}, false, help + "  Options: -i -E"},
      {{false, true, true}, true, help + "  Options: -w -E"},
      {{true, true, true}, false, help + "  Options: -i -w -E"},
  };
  for (const Case& c : cases) {
    applyCommandLine(CommandLine{c.rules, c.highlight, nullptr, nullptr});
    LoopState state;
    headlessWatch(look);
    headlessPushKeys({'z'});
    handleKey(state, KEY_F1);
    const size_t length = c.shown.size();
    EXPECT_EQ(seen.rows[23], c.shown + std::string(reinterpret_cast<char*>(chars[23]) + length, 80 - length))
        << c.shown;
    for (size_t column = 0; column < 80; column++)
      EXPECT_EQ(seen.attrs[23][column], column < length ? 0x2F : attrs[23][column]) << c.shown << " " << column;
    // The pick lists' fields have no note.
    headlessPushKeys({'z'});
    showFieldHelp(FIELD_BOARD);
    EXPECT_EQ(seen.rows[23], boardHelp + std::string(reinterpret_cast<char*>(chars[23]) + 73, 7)) << c.shown;
    EXPECT_TRUE(unchanged()) << c.shown;
  }
  applyCommandLine(CommandLine{});
}

TEST_F(HelpTest, EscClosesTheKeyHelpWithoutEndingTheLoop) {
  LoopState state;
  // One Esc for each help. Both calls must still return true, as the help uses up the Esc before
  // the loop could act on it.
  headlessPushKeys({KEY_ESC, KEY_ESC});
  EXPECT_TRUE(handleKey(state, KEY_F1));
  EXPECT_TRUE(handleKey(state, KEY_F1));
  EXPECT_EQ(headlessKeysLeft(), 0);
  EXPECT_TRUE(unchanged());
}

}  // namespace
