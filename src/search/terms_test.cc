// The compiled terms: what a regular expression matches in a message text (code page 437, lines ended
// by 0xE3), the errors of patterns that are not valid, whole queries of several expressions, and the
// spans that the highlights mark.
#include "search/terms.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/highlights.h"

namespace {

// The expression read with the rules and compiled; false with the error.
bool compiled(const char* expression, const TermRules& rules, Expression* e, SearchTerms* terms, std::string* error) {
  prepareExpression(expression, e, rules);
  if (!terms->prepare(e, error)) return false;
  for (const TermMatcher* m : e->matchers)
    if (m != nullptr) prepareTermScratch(*m);
  return true;
}

bool matches(const Expression& e, const std::string& text) {
  return termMatches(*e.matchers[0], reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(TermsTest, PatternsThatAreNotValidAreNamedWithTheReason) {
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"a(", "term 'a(': a ( without its )"},
      {"a)", "term 'a)': a ) without its ("},
      {"[z-a]", "term '[z-a]': the range z-a runs backwards"},
      {"[\x81-\x85]", "term '[\xC3\xBC-\xC3\xA0]': the range \xC3\xBC-\xC3\xA0 runs backwards"},  // ü-à by Unicode order
      {"[ab", "term '[ab': a [ without its ]"},
      {"x{3,1}", "term 'x{3,1}': the repeat {3,1} runs backwards"},
      {"x{99999}", "term 'x{99999}': a repeat count above 32767"},
      {"(a)\\1", "term '(a)\\1': \\1: back-references are not taken"},
      {"\\bcat", "term '\\bcat': \\b is not taken: -w matches whole words"},
      {"\\q", "term '\\q': \\q is not a known escape"},
      {"[[:word:]]", "term '[[:word:]]': [:word:] is not a class name"},
      {"(?:a)", "term '(?:a)': (? is not taken: ( and ) group by themselves"},
      {"a\\", "term 'a\\': a \\ at the end"},
      {"\\x4", "term '\\x4': \\x takes two hexadecimal digits"},
      {"a{2}{2}{2}{2}{2}", "term 'a{2}{2}{2}{2}{2}': more repeats of one piece than 4"},
  };
  for (const auto& c : cases) {
    Expression e;
    SearchTerms terms;
    std::string error;
    EXPECT_FALSE(compiled(c.pattern, TermRules{.regex = true}, &e, &terms, &error)) << c.pattern;
    EXPECT_EQ(error, c.error);
  }
  Expression e;
  SearchTerms terms;
  std::string error;
  EXPECT_FALSE(compiled("(^a|b)", TermRules{.wholeWord = true, .regex = true}, &e, &terms, &error));
  EXPECT_EQ(error, "term '(^a|b)': with -w, ^ and $ are taken only at the start and the end of a term");
}

TEST(TermsTest, WhatARegularExpressionMatchesInAText) {
  const TermRules plain{.regex = true}, caseless{.ignoreCase = true, .regex = true};
  const TermRules word{.wholeWord = true, .regex = true};
  const struct {
    TermRules rules;
    const char* pattern;
    std::vector<std::pair<std::string, bool>> texts;
  } cases[] = {
      // A range beyond ASCII runs by Unicode order: à to ü holds é, whatever its byte.
      {plain, "caf[\x85-\x81]", {{"caf\x82", true}, {"cafe", false}, {"caf\x80", false}}},
      {caseless, "caf[\x85-\x81]", {{"CAF\x90", true}, {"caf\x80", true}}},  // É; Ç is ç's capital
      {caseless, "CAF\x90", {{"caf\x82", true}, {"CAFE", false}}},
      {plain, "^b", {{"a\xE3" "b", true}, {"ab", false}, {"b", true}}},
      {plain, "a$", {{"xa\xE3" "b", true}, {"xab", false}, {"xa", true}}},
      {plain, "^$", {{"a\xE3\xE3" "b", true}, {"a\xE3" "b", false}}},
      // A line feed is a glyph like any other, the line end 0xE3 is not a character "." takes.
      {plain, "a.b", {{"a\xE3" "b", false}, {"a\x0A" "b", true}, {"a b", true}}},
      {plain, "^a\x0A", {{"a\x0A", true}, {"b\xE3" "a\x0A", true}}},
      {plain, "x\\n", {{"x\xE3", true}, {"x\x0A", false}}},
      {plain, "[[:upper:]]x", {{"\x80x", true}, {"\x87x", false}}},
      {caseless, "[[:upper:]]x", {{"\x87x", true}}},
      {plain, "[^a]", {{"aaa", false}, {"a\xE3", true}}},
      {plain, "(x{3}|y{2,})", {{"xxy", false}, {"xxx", true}, {"yy", true}}},
      {plain, "(cat|dog)food", {{"dogfood", true}, {"catdog", false}}},
      {plain, "a\\|b", {{"a|b", true}, {"ab", false}}},
      {plain, "\\d+-\\d{4}", {{"555-1234", true}, {"555-123", false}}},
      {plain, "{x}", {{"{x}", true}}},  // a { that opens no count is itself
      {word, "c.t", {{"a cat.", true}, {"cats", false}, {"\x82" "cat", false}, {"cat", true}, {"_cat", false}}},
      {word, "b[a-z]+", {{"\xE3" "bbs\xE3", true}, {"bbs\x81", false}}},  // ü is a letter, the line end is not
      // A line's start and end are a word's, and the anchors stand at a term's ends after -w.
      {word, "^the", {{"the end", true}, {"then", false}, {"a\xE3the", true}, {"a the", false}}},
      {word, "end$", {{"the end", true}, {"the ends", false}, {"end\xE3x", true}}},
      // Anchors next to a line end, and repeats of repeats, as grep -E takes them.
      {plain, "a\\n^b", {{"a\xE3" "b", true}, {"ab", false}}},
      {plain, "x$\\n", {{"x\xE3", true}, {"x", false}}},
      {plain, "\\nb", {{"a\xE3" "b", true}, {"b", false}}},  // a line end first
      {plain, "a+{2}b", {{"aab", true}, {"ab", false}}},
      {plain, "ca**t", {{"ct", true}, {"caat", true}}},
      {plain, "xa+*y", {{"xy", true}, {"xaay", true}}},  // a+* is a*: "xa" is in no match of it
      {plain, "a{2}{2}", {{"aaaa", true}, {"aaa", false}}},
      {plain, "(a+)+$", {{std::string(60000, 'a') + "b", false}, {std::string(60000, 'a'), true}}},
      {plain, "(x|x|x)*y", {{std::string(60000, 'x'), false}}},
  };
  for (const auto& c : cases) {
    Expression e;
    SearchTerms terms;
    std::string error;
    ASSERT_TRUE(compiled(c.pattern, c.rules, &e, &terms, &error)) << c.pattern << ": " << error;
    for (const auto& [text, expected] : c.texts) EXPECT_EQ(matches(e, text), expected) << c.pattern << " in \"" << text << "\"";
  }
}

TEST(TermsTest, AWholeQueryOrsItsExpressionsAndTerms) {
  Query query;
  addQueryExpression(&query, "cat&dog");
  addQueryExpression(&query, "fish&!chips");
  addQueryTerm(&query, "AT&T");  // taken whole
  Expression e;
  SearchTerms terms;
  std::string error;
  ASSERT_TRUE(terms.prepare(query, &e, &error)) << error;
  ASSERT_NE(e.whole, nullptr);
  prepareTermScratch(*e.whole);
  for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{
           {"cat and dog", true}, {"cat", false}, {"fish", true}, {"fish and chips", false}, {"AT&T", true}, {"AT", false}}) {
    EXPECT_EQ(termMatches(*e.whole, reinterpret_cast<const uint8_t*>(text.data()), text.size()), expected) << text;
  }
  // One expression that the levels hold is not compiled as a whole.
  Query one;
  addQueryExpression(&one, "cat&dog");
  ASSERT_TRUE(terms.prepare(one, &e, &error));
  EXPECT_EQ(e.whole, nullptr);
  EXPECT_EQ(e.levelCount, 2);
}

// The spans of the matches that the highlights mark: overlapping occurrences, whole words without the
// bytes around them, the leftmost start of each match, and nothing of a negated term.
TEST(TermsTest, SpansOfTheMatches) {
  const struct {
    TermRules rules;
    const char* expression;
    std::string text;
    std::vector<std::pair<size_t, size_t>> spans;
  } cases[] = {
      {{}, "aa", "aaa", {{0, 2}, {1, 3}}},
      {{.wholeWord = true}, "cat", "cat cats a cat", {{0, 3}, {11, 14}}},
      {{.ignoreCase = true}, "CAT&!dog", "a Cat", {{2, 5}}},
      {{.regex = true}, "c[a-z]+g", "the catalog", {{4, 11}}},
      // A text longer than a few hundred bytes, where the library's own spans overran its stack.
      {{.regex = true}, "a+d", std::string(300, 'x') + " aad", {{301, 304}}},
      {{.wholeWord = true, .regex = true}, "cat[a-z]*", "cat, catalog; concatenate", {{0, 3}, {5, 12}}},
      // The leftmost match of the term alone ("ab") is no word; the longer one is, and shows.
      {{.wholeWord = true, .regex = true}, "(ab|abc)", "abc ab", {{0, 3}, {4, 6}}},
  };
  for (const auto& c : cases) {
    Expression e;
    SearchTerms terms;
    std::string error;
    ASSERT_TRUE(compiled(c.expression, c.rules, &e, &terms, &error)) << error;
    std::vector<std::pair<size_t, size_t>> spans;
    forEachShownMatch(e, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(),
                      [](void* context, size_t start, size_t end) {
                        static_cast<std::vector<std::pair<size_t, size_t>>*>(context)->push_back({start, end});
                      },
                      &spans);
    // The library reports a regular expression's matches by their ends: the longest run of lowercase
    // letters after "cat" ends once for each end, and every one shares its leftmost start.
    std::vector<std::pair<size_t, size_t>> widest;
    for (const auto& span : spans)
      if (widest.empty() || span.first != widest.back().first) widest.push_back(span);
      else widest.back().second = std::max(widest.back().second, span.second);
    EXPECT_EQ(c.rules.regex ? widest : spans, c.spans) << c.expression;
  }
}

}  // namespace
