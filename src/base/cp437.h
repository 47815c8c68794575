// Code page 437, the character set of the screen model, against the character sets of terminals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The Unicode character that shows a CP437 byte; byte 0 shows as a blank.
uint32_t cp437ToUnicode(uint8_t character);
// A printable ASCII character that stands in for a CP437 byte on a terminal without Unicode.
char cp437ToAscii(uint8_t character);
// The CP437 byte (1-255) whose glyph is the given Unicode character, or -1 when there is none.
int unicodeToCp437(uint32_t codepoint);
// The small letter of each CP437 capital that has one in code page 437, else the byte itself: two bytes
// are the same letter without regard to case when their folds are equal. A table, for the inner loops
// of the searches.
constexpr std::array<uint8_t, 256> cp437SmallLetters() {
  std::array<uint8_t, 256> small{};
  for (int c = 0; c < 256; c++) small[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Capital, small: Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ, Σ σ, Φ φ.
  constexpr uint8_t PAIRS[][2] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86},
                                  {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}, {0xE4, 0xE5}, {0xE8, 0xED}};
  for (const auto& pair : PAIRS) small[pair[0]] = pair[1];
  return small;
}
inline constexpr std::array<uint8_t, 256> CP437_FOLD = cp437SmallLetters();
inline uint8_t foldCp437(uint8_t character) { return CP437_FOLD[character]; }

// The bytes that a whole word is made of: the letters and digits of ASCII, the underscore, and the
// letters of code page 437 (Ç to Ü, ƒ, á to Ñ, ª, º, the Greek letters, ⁿ). 0xE3, π, is left out: in a
// message text it ends a line.
constexpr std::array<bool, 256> cp437WordBytes() {
  std::array<bool, 256> word{};
  for (int c = 0; c < 128; c++)
    word[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  for (int c = 0x80; c <= 0x9A; c++) word[c] = true;
  for (int c = 0xA0; c <= 0xA7; c++) word[c] = true;
  for (int c = 0xE0; c <= 0xEE; c++) word[c] = c != 0xE3 && c != 0xEC;
  word[0x9F] = word[0xFC] = true;
  return word;
}
inline constexpr std::array<bool, 256> CP437_WORD = cp437WordBytes();
// Whether text[start, end) of text[0, length) stands as a whole word: no byte of a word before or after.
inline bool standsAsWord(const uint8_t* text, size_t length, size_t start, size_t end) {
  return (start == 0 || !CP437_WORD[text[start - 1]]) && (end == length || !CP437_WORD[text[end]]);
}

// The CP437 byte of the Unicode character or, where the code page lacks it, of the same letter in
// another case (È is è, ẞ is ß, Δ is δ), or -1 when it has the letter in no case: the letters that a
// search without regard to case can take.
int unicodeToCp437Caseless(uint32_t codepoint);
