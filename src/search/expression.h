// The search expression, prepared once per search: terms joined by "&" (and) and "|" (or) with equal
// precedence, grouping from the right; "!" negates, and only in the last level; "(" and ")" are dropped;
// every other byte, the blank included, is term text.
#pragma once

#include <cstdint>

constexpr int MAX_EXPRESSION = 63;
constexpr int MAX_LEVELS = MAX_EXPRESSION + 1;  // every operator starts a level
constexpr int TERM_SIZE = 80;

// How the terms of an expression match: the choices that every program that searches offers.
struct TermRules {
  bool ignoreCase = false;  // letters match in either case
  bool wholeWord = false;   // a term matches only where it stands as a whole word
  bool regex = false;       // each term is an extended regular expression

  bool operator==(const TermRules&) const = default;
};

// One level: its term and the operator that ends it.
struct ExpressionLevel {
  uint8_t term[TERM_SIZE];
  int16_t termLength;  // 0: the empty term, which occurs in every text
  char ending;         // '&', '|', or 0 for the last level
};

struct Expression {
  ExpressionLevel levels[MAX_LEVELS];
  int16_t levelCount;
  bool negateLast;  // the last level held a "!": its hit is inverted, once however many there were
  TermRules rules;
};

// Reads an expression (NUL-terminated, at most 63 bytes are looked at) into its levels. With
// rules.ignoreCase, a letter of a term matches the letter in either case: the ASCII letters and the code
// page 437 letters that have a pair of the other case (Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ, Σ σ,
// Φ φ); every other rule stays the same. By default case matters, as in the program's search field.
void prepareExpression(const char* text, Expression* expression, const TermRules& rules = {});

// Whether a match shows the term of the level, as the highlights mark it: a term that is not empty and
// not negated (only the last level can be; an operator cancels the "!" of its own level).
bool termShownInMatches(const Expression& expression, int level);

// The number of "(" minus the number of ")"; only a balance of 0 may be searched.
int16_t parenthesisBalance(const char* text);
