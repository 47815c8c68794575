// Loading a match again and breaking its text into display lines.
#pragma once

#include <cstdint>

constexpr int LINE_TABLE_SIZE = 1000;
constexpr int MAX_LINE_CHARS = 78;

extern int16_t lineStarts[LINE_TABLE_SIZE];
extern int16_t lineCount;

// Loads the match at currentRecord and prints the record counter; returns a status index.
int16_t showRecord();
