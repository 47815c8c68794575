// Case folding through the Unicode characters of code page 437.
#include "base/testsupport/casefolded.h"

#include <cstdint>

#include "base/cp437.h"

namespace {

// The small letter of a capital of ASCII, Latin-1 or Greek, else the character itself.
uint32_t smallLetter(uint32_t c) {
  const bool ascii = c >= 'A' && c <= 'Z';
  const bool latin = c >= 0xC0 && c <= 0xDE && c != 0xD7;
  const bool greek = c >= 0x391 && c <= 0x3A9 && c != 0x3A2;
  return ascii || latin || greek ? c + 0x20 : c;
}

}  // namespace

std::string caseFolded(const std::string& bytes) {
  static const std::string table = [] {
    std::string t(256, '\0');
    for (int b = 1; b < 256; b++) {
      const int small = unicodeToCp437(smallLetter(cp437ToUnicode(static_cast<uint8_t>(b))));
      t[b] = static_cast<char>(small > 0 ? small : b);
    }
    return t;
  }();
  std::string out = bytes;
  for (char& c : out) c = table[static_cast<uint8_t>(c)];
  return out;
}
