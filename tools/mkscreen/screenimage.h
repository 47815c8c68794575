// Turns the screen template (UTF-8 text) and its colour grid into the bytes of maildig.scr, laid out
// as screen/screenlayout.h says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screenlayout.h"

// One byte per cell of the screen, row after row.
using CellGrid = std::vector<uint8_t>;

// What went wrong and on which line (1-based) of its file; line 0 when the file as a whole is wrong.
struct ParseError {
  int line = 0;
  std::string message;
};

// Reads 25 lines of exactly 80 characters, each with a code page 437 byte, into chars. Returns false
// and fills error when a line is not 80 characters, a character has no CP437 byte, the text is not
// UTF-8 or the line count is not 25.
bool parseScreenTemplate(const std::string& text, CellGrid& chars, ParseError& error);

// Reads the legend (lines "X HH description", '#' lines are comments), a blank line, then 25 lines of
// 80 legend letters into attributes. Returns false and fills error on an unknown letter, a line that is
// not 80 letters, a malformed legend line or a line count that is not 25.
bool parseColourGrid(const std::string& text, CellGrid& attributes, ParseError& error);

// The SCREEN_FILE_SIZE bytes of the screen file from grids that hold every cell of the screen.
std::vector<uint8_t> screenImage(const CellGrid& chars, const CellGrid& attributes);
