// The main key loop: it owns the focus, the cursor cell and the two flags that govern the status line
// and the F1 key, and hands each key to the operation that does its work.
#pragma once

#include <cstdint>

#include "screen/screen.h"

struct LoopState {
  int16_t focusedField = 0;
  int16_t cursorPos = 0;
  int16_t statusPending = 0;  // the status index stored last; 1 has row 23 blanked before the next key
  int16_t helpShown = 0;      // 1 when the last key showed the field help, so F1 opens the key help
};

// Runs passes until Esc has been handled.
void runMainLoop();

// One pass without its wait: the blanking a pending status asks for, then the key's dispatch.
// Returns false when the key was Esc.
bool handleKey(LoopState& state, KeyCode key);

// Puts the cursor back on the focused field's editing cell, as each pass does before it waits.
void placeEditCursor(const LoopState& state);
