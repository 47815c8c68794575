// Finding terms' bytes in a text: the literal searches of the scan, one term or a set of terms at a
// time, each by the fastest code the processor runs (chosen at start-up, or forced by tests).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_LITERAL = 63;     // the longest term an expression can hold
constexpr int MAX_LITERAL_SET = 8;  // terms searched in one pass by a set search

// A term prepared for searching: its bytes and the two places whose bytes are looked for first, the
// two that are rarest in message text.
struct Literal {
  uint8_t bytes[MAX_LITERAL];
  uint8_t length;  // 1 to MAX_LITERAL
  uint8_t rare1;   // the rarest byte's index
  uint8_t rare2;   // the next rarest, at another index where the term has one
  bool commonRare; // even the rarest byte is common in text: both bytes are compared everywhere
};

// Terms searched together in one pass. Nibble tables of one bit per term tell in one lookup which
// terms a byte may belong to: by the rarest byte of each term, or, when a term's rarest byte is common
// in text, by the first three bytes of every term.
struct LiteralSet {
  int count;                              // 1 to MAX_LITERAL_SET
  uint8_t shortest;                       // the length of the shortest term
  uint8_t latestRare;                     // the largest index of a rarest byte
  bool byPrefix;                          // looked up by the first three bytes
  Literal literals[MAX_LITERAL_SET];
  alignas(32) uint8_t low[32];            // by low nibble: the terms whose rarest byte has it, twice over
  alignas(32) uint8_t high[32];           // the same by high nibble
  alignas(32) uint8_t prefixLow[3][32];   // by place in the term, low nibble; any byte past a term's end
  alignas(32) uint8_t prefixHigh[3][32];  // the same by high nibble
};

// The code behind the searches. The results do not depend on it.
enum LiteralPath : uint8_t { LITERAL_PORTABLE, LITERAL_SSE2, LITERAL_AVX2 };

// Makes every later search run on the path; false, and no change, when the processor lacks it.
bool setLiteralPath(LiteralPath path);
LiteralPath literalPath();
// How many terms one set search finds in a single pass on the current path; where it is 1, a set of
// several terms costs about one pass per term.
int literalSetCapacity();

// Prepares a term of 1 to MAX_LITERAL bytes.
void prepareLiteral(const uint8_t* bytes, int length, Literal* literal);
// Prepares a set of 1 to MAX_LITERAL_SET prepared terms; the terms are copied.
void prepareLiteralSet(const Literal* const* literals, int count, LiteralSet* set);

// The first occurrence of the term in haystack[0, length), or nullptr.
const uint8_t* findLiteral(const Literal& literal, const uint8_t* haystack, size_t length);
// The first place in haystack[0, length) where one of the set's terms occurs, or nullptr; *which gets a
// bit (1 << index in the set) for each term that occurs there.
const uint8_t* findAnyLiteral(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which);
