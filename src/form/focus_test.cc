// Tests of focus movement and the board and conference pick lists, driven through the headless keys.
#include "form/focus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "form/fields.h"
#include "screen/headless.h"
#include "screen/help.h"
#include "screen/status.h"

namespace {

void setBoard(int16_t b, const char* name, const char* directory, int16_t conferences) {
  BoardEntry& board = boardTable[b];
  strcpy(board.baseDirectory, "D:\\MAIL\\");
  strcpy(board.boardDirectory, directory);
  strcpy(board.boardName, name);
  board.conferenceCount = conferences;
  for (int16_t c = 0; c < conferences; c++) {
    snprintf(board.conferences[c].fileName, sizeof board.conferences[c].fileName, "%s%d.MSG", directory, c);
    snprintf(board.conferences[c].description, sizeof board.conferences[c].description, "%s conf %d", directory, c);
  }
}

// What the screen showed each time a key was taken.
std::string row23[32], row1[32];
int taken;
void look() {
  if (taken < 32) row23[taken] = headlessRow(23), row1[taken] = headlessRow(1);
  taken++;
}

class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    memset(boardTable, 0, sizeof boardTable);
    setBoard(0, "FIRST_BOARD_WITH_A_RATHER_LONG_NAME", "ONE", 5);
    setBoard(1, "Second", "TWO", 2);
    setBoard(2, "Third", "THREE", 3);
    boardCount = 3;
    selectedBoard = 0;
    selectedConference = 0;
    memset(searchBuffer, ' ', SEARCH_WIDTH);
    clearAllFields();
    taken = 0;
    headlessWatch(look);
  }
  void TearDown() override { headlessWatch(nullptr); }
  // One Tab from the search field: the board list, then the conference list.
  void tab(std::initializer_list<int16_t> keys) {
    headlessPushKeys(keys);
    nextField(focused, cursor);
    EXPECT_EQ(focused, FIELD_SEARCH);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(headlessKeysLeft(), 0);
    EXPECT_FALSE(headlessUnderrun());
  }
  static std::string field(const uint8_t* buffer) { return std::string(reinterpret_cast<const char*>(buffer), 25); }
  int16_t focused = FIELD_SEARCH, cursor = 7;
};

TEST_F(FocusTest, ListsStartAtTheFirstEntryAndWrapAtBothEnds) {
  struct Case {
    std::initializer_list<int16_t> keys;
    int16_t board, conference;
  };
  const Case cases[] = {
      {{KEY_CR, KEY_CR}, 0, 0},
      {{KEY_UP, KEY_CR, KEY_UP, KEY_CR}, 2, 2},
      {{KEY_UP, KEY_DOWN, KEY_CR, KEY_DOWN, KEY_DOWN, KEY_CR}, 0, 2},
      {{KEY_UP, KEY_DOWN, KEY_DOWN, KEY_CR, KEY_DOWN, KEY_DOWN, KEY_CR}, 1, 0},
      {{'x', KEY_ESC, KEY_F5, KEY_ESC}, 0, 0},
  };
  for (const Case& c : cases) {
    selectedBoard = 1;
    selectedConference = 1;
    tab(c.keys);
    EXPECT_EQ(selectedBoard, c.board);
    EXPECT_EQ(selectedConference, c.conference);
  }
}

TEST_F(FocusTest, FieldsShowTheChosenTextsAndRow23IsBlankedAtTheEnd) {
  tab({KEY_DOWN, KEY_DOWN, KEY_CR, KEY_DOWN, KEY_ESC});
  EXPECT_EQ(field(boardFieldBuffer), "THREE" + std::string(20, ' '));
  EXPECT_EQ(field(conferenceFieldBuffer), "THREE1.MSG" + std::string(15, ' '));
  EXPECT_EQ(headlessText(2, 12, 25), "THREE" + std::string(20, ' '));
  EXPECT_EQ(headlessText(23, 0, 61), std::string(61, ' '));
}

TEST_F(FocusTest, ShorterEntryLeavesTheEndOfALongerOneUntilTheListCloses) {
  tab({KEY_DOWN, KEY_CR, KEY_CR});
  // Row 23 as the first and second keys were taken.
  EXPECT_EQ(row23[0].substr(0, 36), "FIRST_BOARD_WITH_A_RATHER_LONG_NAME ");
  EXPECT_EQ(row23[1].substr(0, 35), "Second" + std::string(14, ' ') + "ATHER_LONG_NAME");
  EXPECT_EQ(row23[1].substr(35), std::string(45, ' '));
}

TEST_F(FocusTest, F1ShowsFieldHelpThenKeyHelpAndAnArrowResetsTheRule) {
  // Each help display takes the key after it; the watcher sees what was up when each key was taken.
  tab({KEY_F1, 'a', KEY_F1, 'b', KEY_F1, 'c', KEY_DOWN, KEY_F1, 'd', KEY_CR, KEY_CR});
  const std::string boardHelp = statusTexts[STATUS_FIELD_HELP + FIELD_BOARD];
  EXPECT_EQ(row23[1].substr(0, boardHelp.size()), boardHelp);                  // field help
  EXPECT_EQ(row1[3].substr(20, 42), helpWindowLine(1));                         // key help window
  EXPECT_EQ(row23[5].substr(0, boardHelp.size()), boardHelp);                  // field help again
  EXPECT_NE(row1[5].substr(20, 42), helpWindowLine(1));
  EXPECT_EQ(row23[8].substr(0, boardHelp.size()), boardHelp);                  // after Down: field help
  EXPECT_EQ(selectedBoard, 1);
}

TEST_F(FocusTest, ShiftTabKeepsTheConferenceIndexAndTheFieldShowsWhatASearchWillUse) {
  struct Case {
    std::initializer_list<int16_t> tabKeys;    // a Tab first, or nothing
    std::initializer_list<int16_t> shiftKeys;  // then Shift-Tab: the conference list, the board list
    int16_t board, conference;
    const char* shown;                         // in the conference field afterwards
  };
  const Case cases[] = {
      // Conference 4 of board 0, then board 1, which has two: the field shows no conference.
      {{}, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_CR, KEY_DOWN, KEY_CR}, 1, 4, ""},
      // The second board and its first conference by Tab; Shift-Tab then takes it and the first board.
      {{KEY_DOWN, KEY_CR, KEY_CR}, {KEY_CR, KEY_CR}, 0, 0, "ONE0.MSG"},
      // Conference 1 of board 2 kept for board 1.
      {{KEY_UP, KEY_CR, KEY_CR}, {KEY_DOWN, KEY_CR, KEY_DOWN, KEY_CR}, 1, 1, "TWO1.MSG"},
  };
  for (const Case& c : cases) {
    selectedBoard = 0;
    selectedConference = 0;
    if (c.tabKeys.size() != 0) tab(c.tabKeys);
    headlessPushKeys(c.shiftKeys);
    prevField(focused, cursor);
    EXPECT_EQ(focused, FIELD_SEARCH);
    EXPECT_EQ(headlessKeysLeft(), 0);
    EXPECT_EQ(selectedBoard, c.board);
    EXPECT_EQ(selectedConference, c.conference);
    const std::string shown = c.shown + std::string(25 - strlen(c.shown), ' ');
    EXPECT_EQ(field(conferenceFieldBuffer), shown);
    EXPECT_EQ(conferenceFieldBuffer[PICK_FIELD_WIDTH], '\0');
    EXPECT_EQ(headlessText(2, 50, 25), shown);
  }
}

TEST_F(FocusTest, EmptyListsAreSkippedWithoutReadingOutsideThem) {
  // Board 1 has no conferences; whatever lies in its table beyond the count must never show.
  boardTable[1].conferenceCount = 0;
  tab({KEY_DOWN, KEY_CR});
  EXPECT_EQ(selectedBoard, 1);
  EXPECT_EQ(selectedConference, 0);
  EXPECT_EQ(field(conferenceFieldBuffer), std::string(25, ' '));
  EXPECT_EQ(taken, 2);

  boardCount = 0;
  strcpy(boardTable[0].boardName, "STALE");
  tab({});
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(field(boardFieldBuffer), std::string(25, ' '));
  EXPECT_EQ(headlessRow(23).find("STALE"), std::string::npos);
}

}  // namespace
