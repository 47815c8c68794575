// Loading a match again and breaking its text into display lines.
#pragma once

#include <cstdint>

constexpr int LINE_TABLE_SIZE = 1000;
constexpr int MAX_LINE_CHARS = 78;

// Where each display line starts in messageText; entry lineCount holds the start of the remainder
// after the last break, which is never shown.
extern int16_t lineStarts[LINE_TABLE_SIZE];
extern int16_t lineCount;

// Reads the match at currentRecord into the header block and messageText, builds the line table (and
// the highlight's marks, when highlighting) and prints the record counter on row 23. Expects a result
// and an open message file. Returns STATUS_NONE.
int16_t showRecord();

// Breaks messageText into display lines: at each run of LINE_END bytes and after 78 characters.
void buildLineTable();

// The number of characters that line `line` of the table shows: those before its LINE_END or the NUL,
// at most 78.
int lineLength(int16_t line);
