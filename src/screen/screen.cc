// The screen operations on the cell model, and the key operations on the backend's key queue.
#include "screen/screen.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "screen/backend.h"

namespace {

// The screen starts as video mode 2 leaves it: blanks in light grey on black, the cursor at the top left.
constexpr ScreenModel blankScreen() {
  ScreenModel model{};
  for (auto& row : model.chars)
    for (auto& cell : row) cell = ' ';
  for (auto& row : model.attrs)
    for (auto& cell : row) cell = colourAttribute(PC_LIGHT_GREY, PC_BLACK);
  return model;
}

}  // namespace

constinit ScreenModel screenModel = blankScreen();
ScreenSaveBuffer screenSaveBuffer;

namespace {

// How long a long piece of work may leave the display behind.
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(50);
// How long keyReady waits for input before it answers that no key is there.
constexpr int KEY_POLL_MILLISECONDS = 20;

std::chrono::steady_clock::time_point lastShown;
uint32_t changesShown = ~0u;
int16_t lastStatusLength;

void placeCursor(int16_t row, int16_t column) {
  screenModel.cursorRow = row;
  screenModel.cursorColumn = column;
  screenModel.changes++;
}

void writeAtCursor(uint8_t character, uint8_t attribute) {
  screenModel.chars[screenModel.cursorRow][screenModel.cursorColumn] = character;
  screenModel.attrs[screenModel.cursorRow][screenModel.cursorColumn] = attribute;
  screenModel.changes++;
}

// The cell's slot in the save buffer: its character, then its attribute.
uint8_t* saveSlot(int16_t row, int16_t column) {
  return screenSaveBuffer.bytes + (row * SCREEN_COLUMNS + column) * 2;
}

void show() {
  if (screenModel.changes != changesShown) {
    backendShow();
    changesShown = screenModel.changes;
  }
  lastShown = std::chrono::steady_clock::now();
}

}  // namespace

void putText(const char* text, int16_t row, int16_t column, int16_t foreground, int16_t background) {
  const uint8_t attribute = colourAttribute(foreground, background);
  for (const char* p = text; *p != '\0'; p++) {
    placeCursor(row, column);
    writeAtCursor(static_cast<uint8_t>(*p), attribute);
    column++;
  }
}

void putChar(uint8_t character, int16_t row, int16_t column, int16_t foreground, int16_t background) {
  placeCursor(row, column);
  writeAtCursor(character, colourAttribute(foreground, background));
}

void setCursor(int16_t column, int16_t row) { placeCursor(static_cast<int16_t>(row - 1), static_cast<int16_t>(column - 1)); }

void hideCursor() { setCursor(1, SCREEN_ROWS + 1); }

void saveRegion(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  for (int16_t r = top; r <= bottom; r++) {
    for (int16_t c = left; c <= right; c++) {
      placeCursor(r, c);
      uint8_t* slot = saveSlot(r, c);
      slot[0] = screenModel.chars[r][c];
      slot[1] = screenModel.attrs[r][c];
    }
  }
}

void restoreRegion(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  for (int16_t r = top; r <= bottom; r++) {
    for (int16_t c = left; c <= right; c++) {
      placeCursor(r, c);
      const uint8_t* slot = saveSlot(r, c);
      writeAtCursor(slot[0], slot[1]);
    }
  }
}

int keyReady() {
  if (backendKeyWaiting(0)) return 1;
  // About to wait: this is when the display is brought up to date.
  show();
  return backendKeyWaiting(KEY_POLL_MILLISECONDS) ? 1 : 0;
}

KeyCode readKey() {
  while (!keyReady()) {
  }
  return backendTakeKey();
}

void restoreTextMode() {
  const uint32_t changes = screenModel.changes;
  screenModel = blankScreen();
  screenModel.changes = changes + 1;
  lastStatusLength = 0;
  show();
}

int16_t showStatus(const char* text) {
  int16_t length = 0;
  while (text[length] != '\0') length++;
  if (length != 0) {
    putText(text, STATUS_ROW, 0, PC_WHITE, PC_RED);
    lastStatusLength = length;
  }
  return length;
}

int16_t statusTextLength() { return lastStatusLength; }

int consolePrint(const char* format, ...) {
  char text[SCREEN_COLUMNS * SCREEN_ROWS + 1];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // Like a console: the text wraps at the right edge and stops at the bottom instead of scrolling.
  int16_t row = screenModel.cursorRow, column = screenModel.cursorColumn;
  for (const char* p = text; *p != '\0' && row < SCREEN_ROWS; p++) {
    screenModel.chars[row][column] = static_cast<uint8_t>(*p);
    if (++column == SCREEN_COLUMNS) {
      column = 0;
      row++;
    }
  }
  placeCursor(row, column);
  return length;
}

void refreshScreenIfDue() {
  if (std::chrono::steady_clock::now() - lastShown >= REFRESH_INTERVAL) show();
}

uint8_t cellChar(int16_t row, int16_t column) { return screenModel.chars[row][column]; }
uint8_t cellAttr(int16_t row, int16_t column) { return screenModel.attrs[row][column]; }
int16_t cursorRow() { return screenModel.cursorRow; }
int16_t cursorColumn() { return screenModel.cursorColumn; }
