// A term of a search written as a pattern for the regular-expression library: its bytes (code page
// 437, as the message texts hold them) read as an extended regular expression or as a literal, with
// letter case and whole words by the search's rules, and every character written out as the bytes it
// stands for, so that the library reads nothing of its own into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "search/expression.h"

// A message text ends its lines with 0xE3. The library knows only 0x0A as a line end, so a pattern with
// "^" or "$" is written for the text with those two bytes swapped (swapLineEnds) and matched against a
// copy of it.
constexpr uint8_t LINE_END = 0xE3;
inline uint8_t swapLineEnd(uint8_t byte) { return byte == LINE_END ? 0x0A : byte == 0x0A ? LINE_END : byte; }

struct TermPattern {
  std::string exact;      // matches a text where the term does
  std::string prefilter;  // the same with "^" and "$" left out: matches in the raw bytes wherever exact can
  // What the highlights show: exact without the bytes around a whole word; for a regular expression
  // with -w, exact with the term in capture group 1, since the leftmost match of the term alone may not
  // stand as a word where a longer or later one does.
  std::string spans;
  bool anchored;          // the term has "^" or "$"
  // Bytes that every match holds in a row (the longest such run found; letters match in either case
  // where the rules ignore it), for the literal searches to find the candidates by; may be empty.
  std::string literal;
};

// Writes the term's patterns; exact is written for the swapped text when swapLineEnds. False, with
// error set to what is wrong in words a user reads, when the term is not a valid expression.
//
// The syntax (with rules.regex): . [ ] [^ ] ranges and [:alpha:] (and the other POSIX class names) in
// classes, * + ? {m} {m,} {m,n} {,n}, ( | ), ^ and $ at a line's start and end, \w \W \d \D \s \S,
// \n (a line end), \t, \xHH (a byte of code page 437), and "\" before any other mark for the mark
// itself; a "\" in a class escapes there too. Ranges run by the characters' Unicode order, so [à-ü]
// holds the letters between them whatever their bytes. A "{" that opens no repeat count is itself.
bool writeTermPattern(const uint8_t* term, size_t length, const TermRules& rules, bool swapLineEnds,
                      TermPattern* pattern, std::string* error);
