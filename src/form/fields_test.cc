// Tests of the field table and the line editor, driven through the main loop's key dispatch.
#include "form/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/loop.h"
#include "screen/headless.h"
#include "search/record.h"

namespace {

// Checks the field table and the editing keys by sending keys to handleKey and comparing the
// search buffer, the cursor cell and the headless screen. Every test starts from a reset screen
// and blank fields. The tests share the global buffers, while the loop state belongs to the
// fixture, so a test that runs several cases has to reset both itself.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    // clearAllFields writes no terminator, so the byte behind the cells is given a known value of
    // 0 first.
    memset(searchBuffer, 0, sizeof searchBuffer);
    clearAllFields();
  }
  // Built with an explicit length: NULs among the cells are kept and the terminator is left out.
  std::string field() { return std::string(reinterpret_cast<char*>(searchBuffer), SEARCH_WIDTH); }
  LoopState state;
};

// The text may have at most 63 characters; a longer one would make the unsigned difference wrap to
// a huge count.
std::string padded(const std::string& text) { return text + std::string(SEARCH_WIDTH - text.size(), ' '); }

TEST_F(EditorTest, FieldTableMatchesTheFormLayout) {
  struct Place {
    int16_t row, column, width, readOnly;
  };
  // Plain numbers rather than the constants of the table, so that a changed constant fails here.
  const Place places[FIELD_COUNT] = {{0, 15, 63, 0}, {2, 12, 25, 0}, {2, 50, 25, 0}, {3, 12, 25, 1}, {3, 50, 8, 1},
                                     {3, 60, 5, 1},  {4, 12, 25, 1}, {4, 50, 25, 1}, {6, 1, 16383, 1}};
  for (int16_t f = 0; f < FIELD_COUNT; f++) {
    EXPECT_EQ(fieldTable[f].row, places[f].row) << f;
    EXPECT_EQ(fieldTable[f].column, places[f].column) << f;
    EXPECT_EQ(fieldTable[f].width, places[f].width) << f;
    EXPECT_EQ(fieldTable[f].readOnly, places[f].readOnly) << f;
    EXPECT_EQ(fieldTable[f].foreground, 3);
    EXPECT_EQ(fieldTable[f].background, 0);
    EXPECT_EQ(fieldTable[f].onKey(f, 0, 'x'), 0);
    EXPECT_EQ(fieldTable[f].onLeave(f), 0);
  }
}

TEST_F(EditorTest, StartUpBlanksFieldsZeroToSevenWithoutTerminator) {
  EXPECT_EQ(field(), padded(""));
  EXPECT_EQ(searchBuffer[SEARCH_WIDTH], 0);
  EXPECT_EQ(headlessText(0, 15, 63), padded(""));
  EXPECT_EQ(cellAttr(0, 15), 0x03);
  // Column 77 is the last cell of the search field: 15 + 63 - 1.
  EXPECT_EQ(cellAttr(0, 77), 0x03);
  EXPECT_EQ(cellAttr(0, 78), 0x07);  // the form's fields end where the table says
  // The last cell of field 7: 50 + 25 - 1.
  EXPECT_EQ(cellAttr(4, 74), 0x03);
  EXPECT_EQ(cellAttr(6, 1), 0x07);   // the text field is not painted by field drawing
}

// Keys typed from cell 0 of a blank search field, with the cells and the cursor they must leave.
struct EditCase {
  const char* name;
  std::vector<KeyCode> keys;
  std::string expected;  // cells 0-62 of the search field
  int16_t cursor;
};

TEST_F(EditorTest, KeySequencesAgainstBufferAndCursor) {
  // The 63 characters from '!' to '_' are all different, so a shifted or swapped cell cannot go
  // unnoticed.
  const std::string abc63 = [] {
    std::string s;
    for (int i = 0; i < 63; i++) s += static_cast<char>('!' + i);
    return s;
  }();
  std::vector<KeyCode> type63(abc63.begin(), abc63.end());
  std::vector<KeyCode> type64 = type63;
  type64.push_back('Z');
  // KEY_LEFT from cell 0 is the short way to the last cell. In the backspace case it goes to 62,
  // the q typed there wraps the cursor to 0, and backspace steps back to 62 and blanks the q.
  const EditCase cases[] = {
      {"typing overwrites and advances", {'c', 'a', 't'}, padded("cat"), 3},
      {"typing 63 wraps the cursor to cell 0", type63, abc63, 0},
      {"the 64th character overwrites cell 0", type64, "Z" + abc63.substr(1), 1},
      {"typing over existing text", {'c', 'a', 't', KEY_LEFT, KEY_LEFT, 'u'}, padded("cut"), 2},
      {"right on the last cell wraps", {KEY_LEFT, KEY_RIGHT}, padded(""), 0},
      {"left on cell 0 wraps", {KEY_LEFT, 'x'}, padded("") .substr(0, 62) + "x", 0},
      {"backspace on cell 3 pulls the rest left", {'a', 'b', 'c', 'd', KEY_LEFT, KEY_BACKSPACE}, padded("abd"), 2},
      {"backspace on cell 0 blanks the last cell", {KEY_LEFT, 'q', KEY_BACKSPACE}, padded(""), 62},
      {"ins on cell 0 shifts right and loses the last cell", {'a', 'b', KEY_LEFT, KEY_LEFT, KEY_INS}, padded(" ab"), 0},
      {"ins on the last cell blanks it", {KEY_LEFT, 'q', KEY_LEFT, KEY_INS}, padded(""), 62},
      {"del on cell 0 pulls left", {'a', 'b', 'c', KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_DEL}, padded("bc"), 0},
      {"del on the last cell blanks it", {KEY_LEFT, 'q', KEY_LEFT, KEY_DEL}, padded(""), 62},
      {"F5 erases and goes to cell 0", {'a', 'b', 'c', KEY_F5}, padded(""), 0},
      {"control characters are typed", {1, 3, 17, 19, 26, 127}, padded("\x01\x03\x11\x13\x1a\x7f"), 6},
      {"8-bit characters are typed", {0x82, 0xE0, 0xFF}, padded("\x82\xe0\xff"), 3},
      {"unknown extended keys do nothing", {'a', 256, 256 + 60, 256 + 115, 511}, padded("a"), 1},
  };
  for (const EditCase& c : cases) {
    // All cases run inside one test, so the screen, the buffer and the loop state are put back by
    // hand before each.
    SetUp();
    state = LoopState{};
    for (KeyCode key : c.keys) ASSERT_TRUE(handleKey(state, key)) << c.name;
    EXPECT_EQ(field(), c.expected) << c.name;
    EXPECT_EQ(state.cursorPos, c.cursor) << c.name;
    EXPECT_EQ(headlessText(0, 15, 63), c.expected) << c.name;  // every change is painted at once
  }
}

TEST_F(EditorTest, TerminatorIsWrittenByEditingKeysButNotByTyping) {
  // A mark in the terminator's place shows who writes there: typing stores one cell and leaves the
  // X, while the editing keys put a NUL over it.
  searchBuffer[SEARCH_WIDTH] = 'X';
  handleKey(state, 'a');
  EXPECT_EQ(searchBuffer[SEARCH_WIDTH], 'X');
  for (KeyCode key : {KEY_INS, KEY_DEL, KEY_BACKSPACE, KEY_F5}) {
    // Set again for each key, since the key before has already replaced it with 0.
    searchBuffer[SEARCH_WIDTH] = 'X';
    handleKey(state, key);
    EXPECT_EQ(searchBuffer[SEARCH_WIDTH], 0) << key;
  }
}

TEST_F(EditorTest, DrawFieldPaintsEveryCellAndNulShowsBlank) {
  // Copied by count because the NUL in the middle would stop a string copy before the d.
  memcpy(searchBuffer, "ab\0d", 4);
  drawField(FIELD_SEARCH);
  EXPECT_EQ(cellChar(0, 15), 'a');
  EXPECT_EQ(cellChar(0, 17), 0);  // the cell holds the NUL, which the display shows as a blank
  EXPECT_EQ(cellChar(0, 18), 'd');
  EXPECT_EQ(cursorRow(), 0);
  // The cursor stays on the last cell painted, 15 + 62.
  EXPECT_EQ(cursorColumn(), 77);
}

TEST_F(EditorTest, F5LeavesAReadOnlyFieldAlone) {
  // Filled after SetUp, which blanks the header through clearAllFields.
  memcpy(messageHeader.bytes + HEADER_SUBJECT.offset, "Subject line", 12);
  // Focus is set directly because Tab and Shift-Tab pass over read-only fields.
  state.focusedField = FIELD_SUBJECT;
  handleKey(state, KEY_F5);
  EXPECT_EQ(memcmp(messageHeader.bytes + HEADER_SUBJECT.offset, "Subject line", 12), 0);
  EXPECT_EQ(state.cursorPos, 0);
}

}  // namespace
