// Plain readings of the formats that the command line and the exports of maildig-search meet, written
// apart from the program's own so that the fuzz targets can hold it to them: UTF-8 by the standard's
// definition, the PC glyphs of code page 437 bytes, and the days of the command line and of headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The character whose UTF-8 sequence starts at text[at]: no overlong form, surrogate or code point past
// U+10FFFF, and not cut off by the end. A byte that starts no such sequence is codepoint -1, length 1.
struct PlainCharacter {
  int32_t codepoint;
  size_t length;
};
PlainCharacter plainUtf8At(std::string_view text, size_t at);

bool plainIsUtf8(std::string_view text);

std::string plainUtf8Of(uint32_t codepoint);

// The UTF-8 of each byte's glyph, as the table of code page 437 gives it.
std::string plainGlyphs(std::string_view cp437);

// YYYY-MM-DD, or MM-DD-YY with the years 80 to 99 in the 1900s and the others in the 2000s, of a day
// that the calendar has (from year 1 on), as YYYYMMDD; 0 otherwise.
int32_t plainDate(std::string_view text);
