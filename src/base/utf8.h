// Reading UTF-8, one sequence at a time, by one rule for every program: the shortest form only, no
// surrogates, nothing past U+10FFFF, and a sequence that the end of the bytes cuts off told apart from
// a broken one.
#pragma once

#include <cstddef>
#include <cstdint>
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
