// Tests of the screen operations on the model, through the headless backend.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "screen/headless.h"
#include "screen/status.h"

namespace {

// Exercises the screen calls against the headless backend and reads the results back from the cell
// and cursor queries. All tests work on one shared screen, cursor and key queue, so the fixture
// resets the backend before each of them. Expected attributes are written as raw bytes, with the
// background in the high four bits and the foreground in the low four.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { headlessReset(); }
};

// Holds characters and attributes but not the cursor, so a test that cares about the cursor checks
// it separately.
struct Snapshot {
  uint8_t chars[25][80], attrs[25][80];
};

Snapshot snapshot() {
  Snapshot s;
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++) s.chars[r][c] = cellChar(r, c), s.attrs[r][c] = cellAttr(r, c);
  return s;
}

bool sameScreen(const Snapshot& a, const Snapshot& b) {
  return memcmp(a.chars, b.chars, sizeof a.chars) == 0 && memcmp(a.attrs, b.attrs, sizeof a.attrs) == 0;
}

void paintEverything(uint8_t character, int16_t foreground, int16_t background) {
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++) putChar(character, r, c, foreground, background);
}

TEST_F(ScreenTest, PutTextWritesCellsAndLeavesCursorOnLastCharacter) {
  putText("AB", 5, 10, PC_WHITE, PC_RED);
  EXPECT_EQ(cellChar(5, 10), 'A');
  EXPECT_EQ(cellChar(5, 11), 'B');
  // White is 15 and red is 4, so the attribute is 4 * 16 + 15 = 0x4F.
  EXPECT_EQ(cellAttr(5, 10), 0x4F);
  EXPECT_EQ(cellAttr(5, 11), 0x4F);
  EXPECT_EQ(cellChar(5, 12), ' ');
  EXPECT_EQ(cursorRow(), 5);
  EXPECT_EQ(cursorColumn(), 11);
}

TEST_F(ScreenTest, EmptyTextChangesNothingAndKeepsCursor) {
  // The column comes first and both count from 1, so this is row 2, column 6 in the zero-based
  // numbers checked below.
  setCursor(7, 3);
  const Snapshot before = snapshot();
  putText("", 10, 10, PC_WHITE, PC_RED);
  EXPECT_TRUE(sameScreen(before, snapshot()));
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 6);
}

TEST_F(ScreenTest, PutCharKeepsEveryAttributeBitAndTheCursor) {
  // Column 79 is the last one: the cursor must stay on it and not wrap to the next row.
  putChar('x', 4, 79, PC_CYAN, PC_BLACK);
  EXPECT_EQ(cellAttr(4, 79), 0x03);
  EXPECT_EQ(cursorRow(), 4);
  EXPECT_EQ(cursorColumn(), 79);
  putChar(0xDB, 24, 0, PC_YELLOW, PC_LIGHT_BLUE);  // a light background sets bit 7
  EXPECT_EQ(cellChar(24, 0), 0xDB);
  EXPECT_EQ(cellAttr(24, 0), 0x9E);
}

TEST_F(ScreenTest, SetCursorIsOneBasedAndRow26HidesIt) {
  setCursor(1, 1);
  EXPECT_EQ(cursorRow(), 0);
  EXPECT_EQ(cursorColumn(), 0);
  // Row 26 becomes zero-based row 25, one below the last row, which is how a hidden cursor is
  // represented.
  setCursor(1, 26);
  EXPECT_EQ(cursorRow(), 25);
  setCursor(40, 12);
  hideCursor();
  EXPECT_EQ(cursorRow(), 25);
  EXPECT_EQ(cursorColumn(), 0);
}

TEST_F(ScreenTest, SavedRegionsComeBackExactlyAndDoNotDisturbEachOther) {
  // The character is the cell number modulo 256 and the colours vary with column and row, so a
  // cell restored to the wrong place shows up. Rows 8 to 15 also set attribute bit 7.
  for (int16_t r = 0; r < 25; r++)
    for (int16_t c = 0; c < 80; c++)
      putChar(static_cast<uint8_t>(r * 80 + c), r, c, static_cast<int16_t>(c % 16), static_cast<int16_t>(r % 16));
  const Snapshot before = snapshot();
  saveRegion(23, 0, 24, 79);
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorColumn(), 79);
  saveRegion(1, 20, 22, 61);
  EXPECT_EQ(cursorRow(), 22);
  EXPECT_EQ(cursorColumn(), 61);
  // Overwrites both regions, so whatever matches the snapshot later must come from the saved
  // copies; blue on green gives the 0x21 expected outside them.
  paintEverything('#', PC_BLUE, PC_GREEN);
  restoreRegion(1, 20, 22, 61);
  restoreRegion(23, 0, 24, 79);
  for (int16_t r = 0; r < 25; r++) {
    for (int16_t c = 0; c < 80; c++) {
      const bool saved = r >= 23 || (r >= 1 && r <= 22 && c >= 20 && c <= 61);
      EXPECT_EQ(cellChar(r, c), saved ? before.chars[r][c] : '#') << r << "," << c;
      EXPECT_EQ(cellAttr(r, c), saved ? before.attrs[r][c] : 0x21) << r << "," << c;
    }
  }
}

TEST_F(ScreenTest, RestoreTextModeLeavesAnEmptyScreen) {
  paintEverything('z', PC_WHITE, PC_RED);
  setCursor(40, 12);
  restoreTextMode();
  for (int16_t r = 0; r < 25; r++) EXPECT_EQ(headlessRow(r), std::string(80, ' '));
  EXPECT_EQ(cellAttr(12, 40), 0x07);
  EXPECT_EQ(cursorRow(), 0);
  EXPECT_EQ(cursorColumn(), 0);
}

TEST_F(ScreenTest, ShowStatusWritesWhiteOnRedWithoutClearingTheRow) {
  putText("0123456789012345678901234567890", 23, 0, PC_GREEN, PC_BLUE);
  const Snapshot before = snapshot();
  EXPECT_EQ(showStatus(statusTexts[STATUS_NONE]), 0);
  EXPECT_TRUE(sameScreen(before, snapshot()));
  EXPECT_EQ(showStatus(statusTexts[STATUS_NO_MESSAGES]), 18);
  // The 18 characters of the message replace columns 0 to 17, and the old digits remain from
  // column 18 on, in their own colours.
  EXPECT_EQ(headlessText(23, 0, 31), "No messages found.8901234567890");
  for (int16_t c = 0; c < 18; c++) EXPECT_EQ(cellAttr(23, c), 0x4F);
  EXPECT_EQ(cellAttr(23, 18), 0x12);
}

TEST_F(ScreenTest, StatusTextsHaveTheirLengths) {
  const int lengths[] = {0, 27, 32, 18, 39, 59, 73, 73, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 14; i++) EXPECT_EQ(strlen(statusTexts[i]), static_cast<size_t>(lengths[i])) << i;
}

TEST_F(ScreenTest, ConsolePrintLandsAtTheCursorInTheCellsOwnColours) {
  putText("                   ", 23, 0, PC_WHITE, PC_BLACK);
  // Gives one cell different colours; printing over it must keep them, cyan 3 on red 4 being 0x43.
  putChar(' ', 23, 5, PC_CYAN, PC_RED);
  setCursor(1, 24);
  consolePrint("Record %4d of %4d", 1, 37);
  EXPECT_EQ(headlessText(23, 0, 19), "Record    1 of   37");
  EXPECT_EQ(cellAttr(23, 0), 0x0F);
  EXPECT_EQ(cellAttr(23, 5), 0x43);
  EXPECT_EQ(cursorRow(), 23);
  // The output is 7 + 4 + 4 + 4 = 19 characters, and the cursor ends just after it, whereas
  // putText leaves it on the last character.
  EXPECT_EQ(cursorColumn(), 19);
}

TEST_F(ScreenTest, KeyReadyLeavesTheKeyForReadKey) {
  headlessPushKeys({256, 'a'});
  EXPECT_NE(keyReady(), 0);
  EXPECT_NE(keyReady(), 0);
  EXPECT_EQ(readKey(), 256);
  EXPECT_EQ(readKey(), 'a');
  EXPECT_FALSE(headlessUnderrun());
}

TEST_F(ScreenTest, DisplayIsBroughtUpToDateOnlyWhenWaitingAndChanged) {
  headlessPushKeys({'a', 'b'});
  keyReady();
  readKey();
  EXPECT_EQ(headlessShowCount(), 0);  // a key was already waiting
  // Changes the screen while 'b' still waits, so the next readKey has no need to show it.
  putChar('x', 0, 0, PC_LIGHT_GREY, PC_BLACK);
  readKey();
  EXPECT_EQ(headlessShowCount(), 0);
  keyReady();  // nothing waits: the change is shown once
  keyReady();
  EXPECT_EQ(headlessShowCount(), 1);
}

}  // namespace
