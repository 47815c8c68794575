// Code page 437, the character set of the screen model, against the character sets of terminals.
#pragma once

#include <cstdint>

// The Unicode character that shows a CP437 byte; byte 0 shows as a blank.
uint32_t cp437ToUnicode(uint8_t character);
// A printable ASCII character that stands in for a CP437 byte on a terminal without Unicode.
char cp437ToAscii(uint8_t character);
// The CP437 byte (1-255) whose glyph is the given Unicode character, or -1 when there is none.
int unicodeToCp437(uint32_t codepoint);
