// The form's nine fields and the line editor of the editable ones.
#pragma once

#include <cstdint>

#include "screen/screen.h"

constexpr int16_t FIELD_SEARCH = 0;
constexpr int16_t FIELD_BOARD = 1;
constexpr int16_t FIELD_CONFERENCE = 2;
constexpr int16_t FIELD_SUBJECT = 3;
constexpr int16_t FIELD_DATE = 4;
constexpr int16_t FIELD_TIME = 5;
constexpr int16_t FIELD_FROM = 6;
constexpr int16_t FIELD_TO = 7;
constexpr int16_t FIELD_TEXT = 8;
constexpr int16_t FIELD_COUNT = 9;

constexpr int16_t SEARCH_WIDTH = 63;
constexpr int16_t PICK_FIELD_WIDTH = 25;

// A hook returns a status index; an index whose text is not empty vetoes the action it guards.
using KeyHook = int16_t (*)(int16_t field, int16_t cell, KeyCode key);
using LeaveHook = int16_t (*)(int16_t field);

struct FormField {
  uint8_t* buffer;     // cells 0 to width - 1 are shown
  int16_t row;         // screen row, 0-based
  int16_t column;      // screen column of cell 0
  int16_t width;       // cells shown and edited
  uint8_t foreground;
  uint8_t background;
  int16_t readOnly;    // 1: not editable, and the focus never rests on it
  KeyHook onKey;       // consulted before a typed character is stored
  LeaveHook onLeave;   // consulted before the focus leaves by Tab, CR or Shift-Tab
};

extern const FormField fieldTable[FIELD_COUNT];

// The buffers of the editable fields: width cells and a terminator.
extern uint8_t searchBuffer[SEARCH_WIDTH + 1];
extern uint8_t boardFieldBuffer[PICK_FIELD_WIDTH + 1];
extern uint8_t conferenceFieldBuffer[PICK_FIELD_WIDTH + 1];

// The hook of every field: accepts everything (status 0).
int16_t acceptAll(int16_t field, int16_t cell, KeyCode key);
int16_t acceptAll(int16_t field);

// Field numbers and cells are unchecked: callers keep them within the table and the field's width.
// Paints one cell in the field's colours and leaves the cursor on it; only the low 8 bits count.
void drawFieldChar(int16_t field, int16_t cell, int16_t character);
// Paints all width cells, NUL bytes included (they show as blanks); the cursor ends on the last.
void drawField(int16_t field);
// Blanks and paints fields 0 to 7, writing no terminator.
void clearAllFields();
void eraseField(int16_t field, int16_t& cell);
void insertBlank(int16_t field, int16_t cell);
void deleteChar(int16_t field, int16_t cell);
void cursorRight(int16_t field, int16_t& cell);
void cursorLeft(int16_t field, int16_t& cell);
