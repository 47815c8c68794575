// Code page 437, the character set of the screen model, against the character sets of terminals.
#pragma once

#include <cstdint>

// The Unicode character that shows a CP437 byte; byte 0 shows as a blank.
uint32_t cp437ToUnicode(uint8_t character);
// A printable ASCII character that stands in for a CP437 byte on a terminal without Unicode.
char cp437ToAscii(uint8_t character);
// The CP437 byte (1-255) whose glyph is the given Unicode character, or -1 when there is none.
int unicodeToCp437(uint32_t codepoint);
// The small letter of a CP437 capital that has one in code page 437 (ASCII A-Z, and such as Ç, Ä, Ñ,
// Σ, Φ), else the byte itself: two bytes are the same letter without regard to case when their folds
// are equal.
uint8_t foldCp437(uint8_t character);
