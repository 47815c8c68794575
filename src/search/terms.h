// The terms that the scan's literal searches cannot decide alone: regular expressions, and searches of
// more expressions or terms than the expression's fixed levels hold (maildig-search's -e and -f). Each
// is compiled once by Vectorscan, a library of automata whose matching takes time linear in the text
// for every pattern, into a pattern that finds candidates in a whole buffer of records and one that
// decides a single text; the scan hands it only the texts where the candidate pattern matched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/expression.h"

struct Literal;

// One expression of a query by the index of each level's term in the query's terms (-1: the empty term).
struct QueryLevel {
  int term;
  char ending;  // '&', '|', or 0 for the last level
};
struct QueryExpression {
  std::vector<QueryLevel> levels;
  bool negateLast = false;
};

// What maildig-search was asked for: expressions OR'ed, of any length, over distinct terms.
struct Query {
  TermRules rules;
  std::vector<std::string> terms;  // code page 437
  std::vector<QueryExpression> expressions;
};

// Adds an expression read as the search field reads it, but of any length.
void addQueryExpression(Query* query, const std::string& text);
// Adds one term, every byte of it its own (a line of -f): an expression of one level.
void addQueryTerm(Query* query, const std::string& term);

// A compiled term, or a whole query: the library's patterns and what reads their matches.
struct TermMatcher;

// The compiled matchers of one search, owned here and freed with it (or with the next prepare).
class SearchTerms {
 public:
  SearchTerms();
  ~SearchTerms();
  SearchTerms(const SearchTerms&) = delete;
  SearchTerms& operator=(const SearchTerms&) = delete;

  // Compiles the matchers that the rules of an expression read by prepareExpression need (nothing for
  // literal terms, which the scan matches itself) and sets them in it. False, with error naming the
  // term and what is wrong with it, when a term is not a valid expression.
  bool prepare(Expression* expression, std::string* error);
  // Prepares the query into expression: its levels and matchers when the query is one expression that
  // the fixed levels hold, else one matcher for the whole query.
  bool prepare(const Query& query, Expression* expression, std::string* error);

 private:
  std::vector<std::unique_ptr<TermMatcher>> matchers_;
};

// Makes the calling thread ready to match with the matcher (its scratch room, grown once per thread).
void prepareTermScratch(const TermMatcher& matcher);

// Where the first candidate for the matcher ends in haystack[0, length) (on a thread made ready for it):
// the index after its last byte
// (0 for an empty one at the start), or -1 when there is none. A candidate is a place where the term
// may match; every match in a text of the haystack is one. Without a candidate pattern (a search that
// holds a text where no term is found), every place is a candidate.
int64_t findTermCandidate(const TermMatcher& matcher, const uint8_t* haystack, size_t length);
bool hasCandidatePattern(const TermMatcher& matcher);
// Whether the empty text matches (x*, $): then every text must be matched, as one without bytes has no
// place for a candidate, and the term has no candidate pattern.
bool termMatchesEmpty(const TermMatcher& matcher);
// Bytes that every match of a single term holds in a row (letters in either case where its rules ignore
// case), by which the literal searches find its candidates; empty when it has none.
const std::string& termLiteral(const TermMatcher& matcher);

// Whether the term (or the whole query) matches the text text[0, length), which holds no NUL; on a
// thread that prepareTermScratch made ready for the matcher.
bool termMatches(const TermMatcher& matcher, const uint8_t* text, size_t length);

// Calls mark for the matches in text[0, length) of the terms a match shows, as [start, end) spans, term
// after term: every occurrence of a literal term, overlapping ones included, and a regular
// expression's leftmost match from each place after the one before. A whole word's span is its own
// bytes, where they stand as a word.
using SpanSink = void (*)(void* context, size_t start, size_t end);
void forEachTermSpan(const TermMatcher& matcher, const uint8_t* text, size_t length, SpanSink mark, void* context);
// The same for one literal: every occurrence, overlapping ones too; with wholeWord only those that stand
// as a word.
void forEachLiteralSpan(const Literal& literal, const uint8_t* text, size_t length, bool wholeWord, SpanSink mark,
                        void* context);
