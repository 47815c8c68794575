// What the literal searches of every path share: the comparison of a term with the text, exact or
// folded, and the searches that each path's code is made of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/literal.h"

// Every byte in its small form: the ASCII letters and the code page 437 letters of a case pair.
struct FoldTable {
  uint8_t small[256];
  constexpr FoldTable() : small() {
    for (int b = 0; b < 256; b++) small[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    // Capital, small: Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ, Σ σ, Φ φ.
    constexpr uint8_t PAIRS[][2] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86},
                                    {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}, {0xE4, 0xE5}, {0xE8, 0xED}};
    for (const auto& pair : PAIRS) small[pair[0]] = pair[1];
  }
};
inline constexpr FoldTable FOLD;

// Whether the term stands at text; an inline loop, as most places checked differ within a few bytes.
inline bool termAt(const Literal& literal, const uint8_t* text) {
  if (literal.folded) {
    for (int i = 0; i < literal.length; i++)
      if (FOLD.small[text[i]] != literal.bytes[i]) return false;
    return true;
  }
  for (int i = 0; i < literal.length; i++)
    if (text[i] != literal.bytes[i]) return false;
  return true;
}

// The value that a byte of text ORed with the mask equals when it may be the term's byte at index.
inline uint8_t maskedByte(const Literal& literal, int index, uint8_t mask) {
  return static_cast<uint8_t>(literal.bytes[index] | mask);
}

const uint8_t* findPortable(const Literal& literal, const uint8_t* haystack, size_t length);
const uint8_t* findAnyPortable(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which);
// The earliest occurrence of any term of the set, one search per term.
const uint8_t* findAnyEach(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                           const uint8_t* (*find)(const Literal&, const uint8_t*, size_t));

#if defined(__x86_64__) || defined(__i386__)
#define MAILDIG_X86 1
const uint8_t* findSse2(const Literal& literal, const uint8_t* haystack, size_t length);
const uint8_t* findAvx2(const Literal& literal, const uint8_t* haystack, size_t length);
const uint8_t* findAnySse2(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which);
const uint8_t* findAnyAvx2(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which);
#endif
