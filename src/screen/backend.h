// The platform seam below the screen operations. The terminal backend (ncursesw) and the headless test
// backend each implement it, and the build links exactly one; nothing above screen.cc sees it.
#pragma once

#include <cstdint>

#include "screen/screen.h"

// The 80 x 25 screen as the program last wrote it: the truth that a backend shows.
struct ScreenModel {
  uint8_t chars[SCREEN_ROWS][SCREEN_COLUMNS];
  uint8_t attrs[SCREEN_ROWS][SCREEN_COLUMNS];
  int16_t cursorRow;
  int16_t cursorColumn;
  uint32_t changes;  // advanced by every write and cursor move, so a backend can skip idle refreshes
};
extern ScreenModel screenModel;

// Starts the display. On failure it has said why on standard error, touched nothing, and returns false.
bool backendOpen();
// Gives the display back in the state backendOpen found it.
void backendClose();
// Brings the display up to date with screenModel.
void backendShow();
// True when a decoded key waits; when none does, waits up to waitMilliseconds for one.
bool backendKeyWaiting(int waitMilliseconds);
// Takes the waiting key; only called after backendKeyWaiting returned true.
int16_t backendTakeKey();
