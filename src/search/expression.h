// The search expression, prepared once per search: terms joined by "&" (and) and "|" (or) with equal
// precedence, grouping from the right; "!" negates, and only in the last level; "(" and ")" are dropped;
// every other byte, the blank included, is term text. Where the terms are regular expressions, "(" and
// ")" group within a term, and an "&", "|" or "!" inside a group or a class, or after a "\", is a
// character of its term.
#pragma once

#include <cstddef>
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

struct TermMatcher;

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
  // Where the rules need more than the terms' bytes (regular expressions), the compiled term of each
  // level (search/terms.h), else null; with `whole`, one compiled matcher decides every text and the
  // levels are not read. Set by SearchTerms::prepare; prepareExpression clears them.
  const TermMatcher* matchers[MAX_LEVELS];
  const TermMatcher* whole;
};

// Walks the bytes text[0, length) of an expression: sink.termByte(c) for each byte of a term,
// sink.bang() for each "!" that negates, sink.endLevel(c) for each operator, and sink.parenthesis(c)
// for each "(" or ")" that counts in the balance (all of them in plain terms, those that group in
// regular expressions, which are term bytes too).
template <typename Sink>
void splitExpression(const char* text, size_t length, bool regex, Sink& sink) {
  int depth = 0;
  bool escaped = false, inClass = false;
  size_t classFirst = 0;  // a "]" here is the class's first member, not its end
  for (size_t i = 0; i < length; i++) {
    const char c = text[i];
    if (!regex) {
      if (c == '!') sink.bang();
      else if (c == '(' || c == ')') sink.parenthesis(c);
      else if (c == '&' || c == '|') sink.endLevel(c);
      else sink.termByte(static_cast<uint8_t>(c));
      continue;
    }
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (inClass) {
      if (c == '[' && i + 1 < length && (text[i + 1] == ':' || text[i + 1] == '=' || text[i + 1] == '.')) {
        // A named class, [:alpha:]: its "]" ends the name, not the class.
        const char kind = text[i + 1];
        size_t end = i + 2;
        while (end + 1 < length && !(text[end] == kind && text[end + 1] == ']')) end++;
        if (end + 1 < length) {
          for (; i <= end + 1; i++) sink.termByte(static_cast<uint8_t>(text[i]));
          i--;
          continue;
        }
      }
      if (c == ']' && i != classFirst) inClass = false;
    } else if (c == '[') {
      inClass = true;
      classFirst = i + 1 < length && text[i + 1] == '^' ? i + 2 : i + 1;
    } else if (c == '(' || c == ')') {
      if (c == '(') depth++;
      else if (depth > 0) depth--;
      sink.parenthesis(c);
    } else if (depth == 0 && c == '!') {
      sink.bang();
      continue;
    } else if (depth == 0 && (c == '&' || c == '|')) {
      sink.endLevel(c);
      continue;
    }
    sink.termByte(static_cast<uint8_t>(c));
  }
}

// Reads an expression (NUL-terminated, at most 63 bytes are looked at) into its levels. With
// rules.ignoreCase, a letter of a term matches the letter in either case: the ASCII letters and the code
// page 437 letters that have a pair of the other case (Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ, Σ σ,
// Φ φ); every other rule stays the same. By default case matters, as in the program's search field.
void prepareExpression(const char* text, Expression* expression, const TermRules& rules = {});

// Whether a match shows the term of the level, as the highlights mark it: a term that is not empty and
// not negated (only the last level can be; an operator cancels the "!" of its own level).
bool termShownInMatches(const Expression& expression, int level);

// The number of "(" minus the number of ")" in text[0, length) (those that group, in regular
// expressions); only a balance of 0 may be searched.
int parenthesisBalance(const char* text, size_t length, bool regex);
