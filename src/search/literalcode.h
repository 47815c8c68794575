// What the literal searches of every path share: the comparison of a term with the text, exact or
// folded, and the searches that each path's code is made of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cp437.h"
#include "search/literal.h"

// Whether the term stands at text; an inline loop, as most places checked differ within a few bytes.
inline bool termAt(const Literal& literal, const uint8_t* text) {
  if (literal.folded) {
    for (int i = 0; i < literal.length; i++)
      if (CP437_FOLD[text[i]] != literal.bytes[i]) return false;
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
// The AVX2 searches with a record walk carried along.
const uint8_t* findWalkingAvx2(const Literal& literal, const uint8_t* haystack, size_t length, RecordWalk* walk);
const uint8_t* findAnyWalkingAvx2(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                                  RecordWalk* walk);
#endif
