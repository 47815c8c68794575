// UTF-8 text, as the tools' sources and templates are written, turned into code page 437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 sequence at text[at] (at < text.size()): its code point and its length. Overlong forms,
// surrogates and code points past U+10FFFF are invalid: UTF8_INVALID, of length 1, so that the next
// byte is looked at next. A sequence that the end of the text cuts off is UTF8_CUT, to the end.
constexpr int32_t UTF8_INVALID = -1;
constexpr int32_t UTF8_CUT = -2;
struct Utf8Character {
  int32_t codepoint;
  size_t length;
};
Utf8Character decodeUtf8At(std::string_view text, size_t at);

// Decodes the UTF-8 sequence at pos and moves pos past it; returns the code point, or -1 for a byte
// that starts no valid sequence (pos then stands after that byte).
int32_t decodeUtf8(std::string_view text, size_t& pos);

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
