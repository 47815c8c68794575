// Finding terms' bytes in a text: the literal searches of the scan, one term or a set of terms at a
// time, each by the fastest code the processor runs (chosen at start-up, or forced by tests), with
// letters compared exactly or without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_LITERAL = 63;     // the longest term an expression can hold
constexpr int MAX_LITERAL_SET = 8;  // terms searched in one pass by a set search
constexpr int FINGERPRINT = 3;      // consecutive bytes of a term that a set search looks up together

// A term prepared for searching: its bytes, and the places whose bytes a search of the term alone looks
// for first (the rarest in message text).
struct Literal {
  uint8_t bytes[MAX_LITERAL];  // where case is ignored, the letters in their small form
  uint8_t length;              // 1 to MAX_LITERAL
  bool folded;                 // letters match in either case
  uint8_t rare1;               // the rarest byte's index
  uint8_t rare2;               // the next rarest, at another index where the term has one
  uint8_t rare3;               // the third rarest, likewise
  // A byte of text is ORed with the mask before it is compared with the byte at rare1, rare2 or rare3:
  // the bits in which the two cases of a letter differ, so that both pass; 0 where case matters.
  uint8_t rare1Mask, rare2Mask, rare3Mask;
  bool common;                 // even the rarest run of FINGERPRINT bytes stands in most lines of text
  bool rarePair;               // the bytes at rare1 and rare2 stand together too seldom to need rare3
};

// Terms searched together in one pass. Each term's fingerprint is a run of FINGERPRINT consecutive
// bytes of it, which starts at its window; nibble tables of one bit per term tell, by the bytes at
// three consecutive places, which terms' fingerprints stand there. A sieve looks up the low nibbles
// of all three places and the high nibble of one, and only where it lets a term pass are the
// fingerprints looked up whole.
struct LiteralSet {
  int count;                             // 1 to MAX_LITERAL_SET
  uint8_t shortest;                      // the length of the shortest term
  uint8_t latestWindow;                  // the largest window of a term
  uint8_t farthest;                      // the largest rare1 or rare2 of a term
  uint8_t sievePlace;                    // the place of the fingerprint whose high nibble the sieve looks up
  bool sieveMasked;                      // a term admits a byte from 0x80 on at a place
  uint8_t window[MAX_LITERAL_SET];       // by term: its fingerprint's first place in it
  Literal literals[MAX_LITERAL_SET];
  // By place of the fingerprint, for the byte's low and high nibble, both 16-byte halves alike: the
  // terms whose fingerprint admits it there; any byte past a term's end.
  alignas(32) uint8_t low[FINGERPRINT][32];
  alignas(32) uint8_t high[FINGERPRINT][32];
};

// The code behind the searches. The results do not depend on it.
enum LiteralPath : uint8_t { LITERAL_PORTABLE, LITERAL_SSE2, LITERAL_AVX2 };

// Makes every later search of the calling thread run on the path; false, and no change, when the
// processor lacks it.
bool setLiteralPath(LiteralPath path);
LiteralPath literalPath();
// How many terms one set search finds in a single pass on the current path; where it is 1, a set of
// several terms costs about one pass per term.
int literalSetCapacity();

// Prepares a term of 1 to MAX_LITERAL bytes; with folded, its letters match in either case: the
// ASCII letters and the code page 437 letters that have a pair of the other case.
void prepareLiteral(const uint8_t* bytes, int length, bool folded, Literal* literal);
// Prepares a set of 1 to MAX_LITERAL_SET prepared terms; the terms are copied.
void prepareLiteralSet(const Literal* const* literals, int count, LiteralSet* set);

struct RecordWalk;

// The first occurrence of the term in haystack[0, length), or nullptr.
const uint8_t* findLiteral(const Literal& literal, const uint8_t* haystack, size_t length);
// The first place in haystack[0, length) where one of the set's terms occurs, or nullptr; *which gets a
// bit (1 << index in the set) for each term that occurs there. A walk, when given, is carried along:
// the search may take steps of it as it passes the text, as many as it can (none on some paths).
const uint8_t* findAnyLiteral(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                              RecordWalk* walk = nullptr);

