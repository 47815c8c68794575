// The layout of maildig.scr, the stored image of the text screen: the program paints its form from it
// (screenfile.cc) and mkscreen writes it (tools/mkscreen). A header, then every cell of the screen, row
// after row from row 0, each row from column 0: the character (code page 437), then its attribute.
#pragma once

#include <cstdint>

#include "screen/screen.h"

// The header of a BASIC BSAVE image of colour text memory (segment B800, offset 0, 4000 bytes), with
// which such files begin. The program skips it unread.
constexpr uint8_t SCREEN_FILE_HEADER[] = {0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};
constexpr int SCREEN_FILE_HEADER_SIZE = sizeof SCREEN_FILE_HEADER;

// The image holds the whole screen, but the program paints only the rows above the last from it.
constexpr int16_t SCREEN_FILE_PAINTED_ROWS = SCREEN_ROWS - 1;
constexpr int SCREEN_FILE_SIZE = SCREEN_FILE_HEADER_SIZE + SCREEN_ROWS * SCREEN_COLUMNS * 2;

// The offset of the character of cell (row, column); its attribute is the byte after it.
constexpr int screenFileCell(int row, int column) {
  return SCREEN_FILE_HEADER_SIZE + (row * SCREEN_COLUMNS + column) * 2;
}
