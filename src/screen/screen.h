// Screen, keyboard and status-line operations on the 80 x 25 text screen: the only road between the
// rest of the program and the display and keys. The display behind them is a backend (backend.h).
#pragma once

#include <cstdint>

constexpr int16_t SCREEN_ROWS = 25;
constexpr int16_t SCREEN_COLUMNS = 80;
constexpr int16_t STATUS_ROW = 23;

// The sixteen colours of the PC's text mode, for foregrounds and backgrounds alike.
enum PcColour : int16_t {
  PC_BLACK,
  PC_BLUE,
  PC_GREEN,
  PC_CYAN,
  PC_RED,
  PC_MAGENTA,
  PC_BROWN,
  PC_LIGHT_GREY,
  PC_DARK_GREY,
  PC_LIGHT_BLUE,
  PC_LIGHT_GREEN,
  PC_LIGHT_CYAN,
  PC_LIGHT_RED,
  PC_LIGHT_MAGENTA,
  PC_YELLOW,
  PC_WHITE,
};

// A cell's attribute byte.
constexpr uint8_t colourAttribute(int16_t foreground, int16_t background) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

// A key: its character code (1-255), or 256 plus the scan code when the character code is 0.
using KeyCode = int16_t;

constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_CR = 13;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_SHIFT_TAB = 256 + 15;
constexpr KeyCode KEY_F1 = 256 + 59;
constexpr KeyCode KEY_F5 = 256 + 63;
constexpr KeyCode KEY_F10 = 256 + 68;
constexpr KeyCode KEY_HOME = 256 + 71;
constexpr KeyCode KEY_UP = 256 + 72;
constexpr KeyCode KEY_PGUP = 256 + 73;
constexpr KeyCode KEY_LEFT = 256 + 75;
constexpr KeyCode KEY_RIGHT = 256 + 77;
constexpr KeyCode KEY_END = 256 + 79;
constexpr KeyCode KEY_DOWN = 256 + 80;
constexpr KeyCode KEY_PGDN = 256 + 81;
constexpr KeyCode KEY_INS = 256 + 82;
constexpr KeyCode KEY_DEL = 256 + 83;
constexpr KeyCode KEY_CTRL_END = 256 + 117;
constexpr KeyCode KEY_CTRL_PGDN = 256 + 118;
constexpr KeyCode KEY_CTRL_HOME = 256 + 119;
constexpr KeyCode KEY_CTRL_PGUP = 256 + 132;

// One slot of character and attribute per screen cell; the cell at (r, c) is at byte r * 160 + c * 2.
struct ScreenSaveBuffer {
  uint8_t bytes[SCREEN_ROWS * SCREEN_COLUMNS * 2];
};
extern ScreenSaveBuffer screenSaveBuffer;

// Rows and columns are 0-based and unchecked: callers keep every cell within the screen.
// Writes each byte of text up to its NUL in background * 16 + foreground; the cursor ends on the last.
void putText(const char* text, int16_t row, int16_t column, int16_t foreground, int16_t background);
// Writes one cell and leaves the cursor on it.
void putChar(uint8_t character, int16_t row, int16_t column, int16_t foreground, int16_t background);
// Places the cursor; column and row are 1-based. Row 26 (0-based 25) hides it.
void setCursor(int16_t column, int16_t row);
// Hides the cursor as setCursor (1, 26) does, one row below the screen: what the key help window and the
// pick lists do before they wait for a key, so that no cursor shows while they do.
void hideCursor();
void saveRegion(int16_t top, int16_t left, int16_t bottom, int16_t right);
void restoreRegion(int16_t top, int16_t left, int16_t bottom, int16_t right);
// Non-zero when a key is waiting; never consumes it. May wait a few milliseconds for input first, so
// that a loop polling it does not keep a processor busy.
int keyReady();
// Waits for the next key and consumes it.
KeyCode readKey();
// Leaves an empty screen with the cursor at row 0, column 0.
void restoreTextMode();
// Writes a non-empty text on the status line in white on red; returns its length.
int16_t showStatus(const char* text);
// The length of the last non-empty text showStatus wrote since the screen was last reset, 0 when none:
// how far the status line may still show that text.
int16_t statusTextLength();
// Formatted console output: the text lands at the cursor, which advances, and takes the attributes of
// the cells it covers. Returns the number of characters of the text, as printf does.
int consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Brings the display up to date when the last update is more than a moment old; for long work that
// reads no keys (the scan's spinner).
void refreshScreenIfDue();

// The screen model: what each cell holds and where the cursor stands.
uint8_t cellChar(int16_t row, int16_t column);
uint8_t cellAttr(int16_t row, int16_t column);
int16_t cursorRow();
int16_t cursorColumn();
