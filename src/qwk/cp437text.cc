// Conversion between UTF-8 and code page 437 through the program's own glyph table.
#include "qwk/cp437text.h"

#include <cstdio>
#include <cstdlib>

#include "base/cp437.h"

bool utf8ToCp437(const std::string& utf8, std::string& cp437, Cp437Failure& failure) {
  cp437.clear();
  // character counts decoded code points, while decodeUtf8 moves pos on through the bytes, so
  // after one two-byte character pos is 2 and character is 1.
  for (size_t pos = 0, character = 0; pos < utf8.size(); character++) {
    const int32_t codepoint = decodeUtf8(utf8, pos);
    const int byte = codepoint < 0 ? -1 : unicodeToCp437(static_cast<uint32_t>(codepoint));
    if (byte < 0) {
      // The bytes converted before the failure stay in cp437, so a caller must go by the result.
      failure = {character, codepoint};
      return false;
    }
    cp437 += static_cast<char>(byte);
  }
  return true;
}

std::string cp437(const std::string& utf8) {
  std::string bytes;
  Cp437Failure failure;
  if (!utf8ToCp437(utf8, bytes, failure)) {
    std::fprintf(stderr, "no code page 437 byte for character %zu of \"%s\"\n", failure.character, utf8.c_str());
    std::abort();
  }
  return bytes;
}

void appendUtf8(std::string& out, std::string_view cp437) {
  for (unsigned char c : cp437) {
    const uint32_t u = cp437ToUnicode(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // Two bytes: U+00E9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | u >> 6);
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Three bytes, which reach up to U+FFFF: U+2588 gives 0xE2 0x96 0x88. This is the longest
      // form written.
      out += static_cast<char>(0xE0 | u >> 12);
      out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
}
