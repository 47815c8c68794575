// UTF-8 text, as the tools' sources and templates are written, turned into code page 437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The reader of UTF-8 that these conversions use, for their callers too.
#include "base/utf8.h"

// The CP437 bytes of a UTF-8 text. Returns false, with the 0-based character index and code point of
// the first character that has no CP437 byte (or -1 as code point for malformed UTF-8), when there is one.
struct Cp437Failure {
  size_t character = 0;
  int32_t codepoint = 0;
};
bool utf8ToCp437(const std::string& utf8, std::string& cp437, Cp437Failure& failure);

// The same for texts known to convert, such as the generators' own phrase tables; aborts otherwise.
std::string cp437(const std::string& utf8);

// Appends CP437 bytes as the UTF-8 of their glyphs; control bytes show as glyphs too, so that text from
// a packet or a message file cannot steer the terminal or break a line or column apart.
void appendUtf8(std::string& out, std::string_view cp437);
