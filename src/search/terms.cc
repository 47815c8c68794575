// Compiling terms and whole queries with Vectorscan, and matching them: candidates in a buffer of
// records, a decision on one text; and the spans of the matches for the highlights, by RE2.
#include "search/terms.h"

#include <hs/hs.h>
#include <re2/re2.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "base/cp437.h"
#include "qwk/cp437text.h"
#include "search/literal.h"
#include "search/pattern.h"

struct TermMatcher {
  hs_database_t* candidates = nullptr;  // over the raw bytes of a buffer; null: every place is one
  hs_database_t* exact = nullptr;       // over one text (with its line ends swapped when swapLineEnds)
  // The terms a match shows, for the highlights: a regular expression as RE2 reads it (Vectorscan's
  // mode that reports where matches start overruns its own stack on patterns as plain as a+d, in
  // Debian's 5.4.9), none for one RE2 cannot take; a literal term by the literal search.
  std::vector<std::unique_ptr<RE2>> spanPatterns;
  std::vector<Literal> spanLiterals;
  std::vector<std::string> spanLongTerms;  // longer than a literal search takes, letters folded where caseless
  bool ignoreCase = false;
  bool swapLineEnds = false;
  bool wholeWord = false;   // the spans are a whole word's only where they stand as one
  bool matchesEmpty = false;  // the empty text matches: a text without a byte has no candidate
  // Whole words of literal terms, whose matches' starts their lengths give: the bytes around each
  // occurrence are checked, where the library would take long to compile thousands of words in
  // patterns that take the bytes around them.
  bool literalWords = false;
  std::vector<size_t> lengths;
  std::string literal;  // of a single term: bytes that every match holds in a row, or empty
  // A whole query: the pattern of each of its terms (-1 for the empty term), and its expressions.
  bool whole = false;
  std::vector<int> patternOf;  // by term of the query; the empty term's is patternCount, always found
  size_t patternCount = 0;
  std::vector<QueryExpression> expressions;
  bool withoutPatterns = false;  // the outcome when the query has no term but the empty one

  TermMatcher() = default;
  TermMatcher(const TermMatcher&) = delete;
  TermMatcher& operator=(const TermMatcher&) = delete;
  ~TermMatcher() {
    hs_free_database(candidates);
    hs_free_database(exact);
  }
};

namespace {

// Each thread's room for the library's matching, grown to every database the thread matches with.
struct Scratch {
  hs_scratch_t* room = nullptr;
  ~Scratch() { hs_free_scratch(room); }
};
thread_local Scratch scratch;

void grow(hs_database_t* database) {
  if (database != nullptr && hs_alloc_scratch(database, &scratch.room) != HS_SUCCESS) throw std::bad_alloc();
}
// A text with its line ends swapped, and the terms of a whole query found in it.
thread_local std::string swappedText;
thread_local std::vector<uint8_t> foundPatterns;

struct Splitter {
  Query* query;
  QueryExpression expression;
  std::string term;
  int bangs = 0;

  int termIndex() {
    if (term.empty()) return -1;
    for (size_t t = 0; t < query->terms.size(); t++)
      if (query->terms[t] == term) return static_cast<int>(t);
    query->terms.push_back(term);
    return static_cast<int>(query->terms.size() - 1);
  }
  void termByte(uint8_t c) { term += static_cast<char>(c); }
  void bang() { bangs++; }
  void parenthesis(char) {}
  void endLevel(char c) {
    expression.levels.push_back({termIndex(), c});
    term.clear();
    bangs = 0;
  }
  void finish() {
    expression.levels.push_back({termIndex(), 0});
    expression.negateLast = bangs > 0;
    query->expressions.push_back(std::move(expression));
  }
};

std::string shownTerm(const std::string& term) {
  std::string out;
  appendUtf8(out, term);
  return "'" + out + "'";
}

// Compiles the patterns; on failure, error says which and why.
hs_database_t* compile(const std::vector<std::string>& patterns, unsigned flags, const std::vector<std::string>& terms,
                       std::string* error) {
  std::vector<const char*> expressions;
  std::vector<unsigned> flagList(patterns.size(), flags), ids;
  for (size_t i = 0; i < patterns.size(); i++) {
    expressions.push_back(patterns[i].c_str());
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* failure = nullptr;
  if (hs_compile_multi(expressions.data(), flagList.data(), ids.data(), static_cast<unsigned>(patterns.size()),
                       HS_MODE_BLOCK, nullptr, &database, &failure) == HS_SUCCESS)
    return database;
  const int which = failure->expression;
  std::string why = failure->message;
  hs_free_compile_error(failure);
  if (error != nullptr) {
    // The library's words for a pattern it cannot take, such as one too large for it.
    if (!why.empty() && why.back() == '.') why.pop_back();
    if (!why.empty()) why[0] = static_cast<char>(tolower(static_cast<unsigned char>(why[0])));
    *error = (which >= 0 && static_cast<size_t>(which) < terms.size() ? "term " + shownTerm(terms[static_cast<size_t>(which)]) + ": " : "") + why;
  }
  return nullptr;
}

constexpr unsigned EXACT_FLAGS = HS_FLAG_ALLOWEMPTY | HS_FLAG_MULTILINE | HS_FLAG_SINGLEMATCH;
constexpr unsigned CANDIDATE_FLAGS = HS_FLAG_ALLOWEMPTY | HS_FLAG_PREFILTER;

// Writes the terms' patterns, for the swapped text where one of them is anchored.
bool writePatterns(const std::vector<std::string>& terms, const TermRules& rules, std::vector<TermPattern>* patterns,
                   bool* swap, std::string* error) {
  *swap = false;
  for (int pass = 0; pass < 2; pass++) {
    patterns->assign(terms.size(), TermPattern{});
    for (size_t t = 0; t < terms.size(); t++) {
      std::string why;
      const std::string& term = terms[t];
      if (!writeTermPattern(reinterpret_cast<const uint8_t*>(term.data()), term.size(), rules, *swap, &(*patterns)[t], &why)) {
        *error = "term " + shownTerm(term) + ": " + why;
        return false;
      }
      if ((*patterns)[t].anchored && !*swap) {
        *swap = true;
        break;
      }
    }
    if (pass == 0 && !*swap) return true;
  }
  return true;
}

// Compiles the matcher of the given terms: the exact and the span patterns of every term, the
// candidate patterns unless candidates is false.
bool compileMatcher(TermMatcher* m, const std::vector<std::string>& terms, const std::vector<bool>& shown,
                    const TermRules& rules, bool candidates, std::string* error) {
  std::vector<TermPattern> patterns;
  if (!writePatterns(terms, rules, &patterns, &m->swapLineEnds, error)) return false;
  m->wholeWord = rules.wholeWord;
  m->ignoreCase = rules.ignoreCase;
  m->literalWords = m->whole && rules.wholeWord && !rules.regex;
  if (patterns.size() == 1) m->literal = patterns[0].literal;
  std::vector<std::string> exact, prefilter;
  for (size_t t = 0; t < patterns.size(); t++) {
    exact.push_back(m->literalWords ? patterns[t].spans : patterns[t].exact);
    if (m->literalWords) m->lengths.push_back(terms[t].size());
    prefilter.push_back(patterns[t].prefilter);
    if (!shown[t]) continue;
    // A regular expression of no marks is its literal: every occurrence shows, overlapping ones too.
    if (rules.regex && patterns[t].literal != terms[t]) {
      RE2::Options options;
      options.set_encoding(RE2::Options::EncodingLatin1);
      options.set_log_errors(false);
      // Without a pattern of its own (RE2 takes repeats up to 1000), a term is matched all the same and
      // only not highlighted.
      auto re = std::make_unique<RE2>((m->swapLineEnds ? "(?m)" : "") + patterns[t].spans, options);
      if (re->ok()) m->spanPatterns.push_back(std::move(re));
    } else if (terms[t].size() > MAX_LITERAL) {
      std::string folded = terms[t];
      if (rules.ignoreCase)
        for (char& c : folded) c = static_cast<char>(foldCp437(static_cast<uint8_t>(c)));
      m->spanLongTerms.push_back(folded);
    } else {
      m->spanLiterals.emplace_back();
      prepareLiteral(reinterpret_cast<const uint8_t*>(terms[t].data()), static_cast<int>(terms[t].size()),
                     rules.ignoreCase, &m->spanLiterals.back());
    }
  }
  m->exact = compile(exact, m->literalWords ? EXACT_FLAGS & ~HS_FLAG_SINGLEMATCH : EXACT_FLAGS, terms, error);
  if (m->exact == nullptr) return false;
  // A term that the empty text matches (x*, $) may match a text of no bytes, where no candidate can
  // stand: every text is matched.
  grow(m->exact);
  if (m->whole) foundPatterns.resize(m->patternCount + 1);
  static const uint8_t nothing = 0;
  m->matchesEmpty = termMatches(*m, &nothing, 0);
  if (candidates && !m->matchesEmpty) {
    m->candidates = compile(prefilter, CANDIDATE_FLAGS, terms, error);
    if (m->candidates == nullptr) return false;
  }
  return true;
}

// An expression's outcome by the terms found, grouping from the right.
bool evaluate(const QueryExpression& e, const std::vector<int>& patternOf, const uint8_t* found) {
  const size_t last = e.levels.size() - 1;
  auto hit = [&](size_t l) {
    const int term = e.levels[l].term;
    return term < 0 || found[patternOf[static_cast<size_t>(term)]] != 0;
  };
  bool value = hit(last) != e.negateLast;
  for (size_t l = last; l-- > 0;) value = e.levels[l].ending == '|' ? hit(l) || value : hit(l) && value;
  return value;
}

bool evaluateWhole(const TermMatcher& m, const uint8_t* found) {
  for (const QueryExpression& e : m.expressions)
    if (evaluate(e, m.patternOf, found)) return true;
  return false;
}

int onCandidate(unsigned, unsigned long long, unsigned long long to, unsigned, void* context) {
  *static_cast<int64_t*>(context) = static_cast<int64_t>(to);
  return 1;
}

int onExact(unsigned, unsigned long long, unsigned long long, unsigned, void*) { return 1; }

struct FoundContext {
  const TermMatcher* m;
  const uint8_t* text;
  size_t length;
};

int onFound(unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
  const FoundContext& c = *static_cast<FoundContext*>(context);
  if (c.m->literalWords) {
    const size_t end = static_cast<size_t>(to), start = end - c.m->lengths[id];
    if (!standsAsWord(c.text, c.length, start, end)) return 0;
  }
  foundPatterns[id] = 1;
  return 0;
}

// The text to match: itself, or a copy with its line ends swapped.
const uint8_t* matchedText(const TermMatcher& m, const uint8_t* text, size_t length) {
  if (!m.swapLineEnds) return text;
  if (swappedText.size() < length) swappedText.resize(length);
  uint8_t* out = reinterpret_cast<uint8_t*>(swappedText.data());
  size_t i = 0;
#ifdef __SSE2__
  // The two bytes differ by 0xE9: an XOR with it, where either stands, swaps them, 16 at a time.
  const __m128i lineEnd = _mm_set1_epi8(static_cast<char>(LINE_END)), lineFeed = _mm_set1_epi8(0x0A);
  const __m128i difference = _mm_set1_epi8(static_cast<char>(LINE_END ^ 0x0A));
  for (; i + 16 <= length; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i either = _mm_or_si128(_mm_cmpeq_epi8(bytes, lineEnd), _mm_cmpeq_epi8(bytes, lineFeed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(bytes, _mm_and_si128(either, difference)));
  }
#endif
  for (; i < length; i++) out[i] = swapLineEnd(text[i]);
  return reinterpret_cast<const uint8_t*>(swappedText.data());
}

}  // namespace

void addQueryExpression(Query* query, const std::string& text) {
  Splitter splitter{query, {}, {}, 0};
  splitExpression(text.data(), text.size(), query->rules.regex, splitter);
  splitter.finish();
}

void addQueryTerm(Query* query, const std::string& term) {
  Splitter splitter{query, {}, term, 0};
  splitter.finish();
}

SearchTerms::SearchTerms() = default;
SearchTerms::~SearchTerms() = default;

bool SearchTerms::prepare(Expression* e, std::string* error) {
  matchers_.clear();
  e->whole = nullptr;
  memset(e->matchers, 0, sizeof e->matchers);
  if (!e->rules.regex) return true;
  for (int l = 0; l < e->levelCount; l++) {
    const ExpressionLevel& level = e->levels[l];
    if (level.termLength == 0) continue;
    const std::string term(reinterpret_cast<const char*>(level.term), static_cast<size_t>(level.termLength));
    // The same term at another level is the same matcher, as the scan takes it for the same term; it is
    // shown when either level shows it.
    bool shown = false;
    for (int other = l; other < e->levelCount; other++)
      shown = shown || (e->levels[other].termLength == level.termLength &&
                        memcmp(e->levels[other].term, level.term, static_cast<size_t>(level.termLength)) == 0 &&
                        termShownInMatches(*e, other));
    for (int earlier = 0; earlier < l && e->matchers[l] == nullptr; earlier++)
      if (e->levels[earlier].termLength == level.termLength &&
          memcmp(e->levels[earlier].term, level.term, static_cast<size_t>(level.termLength)) == 0)
        e->matchers[l] = e->matchers[earlier];
    if (e->matchers[l] != nullptr) continue;
    auto matcher = std::make_unique<TermMatcher>();
    if (!compileMatcher(matcher.get(), {term}, {shown}, e->rules, true, error)) {
      // The expression keeps no matcher of those made before: they go now.
      memset(e->matchers, 0, sizeof e->matchers);
      matchers_.clear();
      return false;
    }
    e->matchers[l] = matcher.get();
    matchers_.push_back(std::move(matcher));
  }
  return true;
}

bool SearchTerms::prepare(const Query& query, Expression* e, std::string* error) {
  e->rules = query.rules;
  e->negateLast = false;
  bool fits = query.expressions.size() == 1 && query.expressions[0].levels.size() <= MAX_LEVELS &&
              query.terms.size() <= MAX_LEVELS / 2;
  for (const std::string& term : query.terms) fits = fits && term.size() <= MAX_LITERAL;
  if (fits) {
    const QueryExpression& only = query.expressions[0];
    e->levelCount = static_cast<int16_t>(only.levels.size());
    e->negateLast = only.negateLast;
    for (size_t l = 0; l < only.levels.size(); l++) {
      ExpressionLevel& level = e->levels[l];
      const std::string term = only.levels[l].term < 0 ? std::string() : query.terms[static_cast<size_t>(only.levels[l].term)];
      memcpy(level.term, term.data(), term.size());
      level.termLength = static_cast<int16_t>(term.size());
      level.ending = only.levels[l].ending;
    }
    return prepare(e, error);
  }

  matchers_.clear();
  e->whole = nullptr;
  memset(e->matchers, 0, sizeof e->matchers);
  e->levelCount = 1;
  e->levels[0] = ExpressionLevel{{0}, 1, 0};
  auto matcher = std::make_unique<TermMatcher>();
  matcher->whole = true;
  matcher->expressions = query.expressions;
  // The empty term is found in every text: it needs no pattern, and stands for one that always matched.
  std::vector<std::string> terms;
  std::vector<bool> shown;
  for (const std::string& term : query.terms) {
    matcher->patternOf.push_back(term.empty() ? -1 : static_cast<int>(terms.size()));
    if (!term.empty()) terms.push_back(term);
  }
  for (int& p : matcher->patternOf)
    if (p < 0) p = static_cast<int>(terms.size());
  matcher->patternCount = terms.size();
  shown.assign(terms.size(), false);
  for (const QueryExpression& x : query.expressions)
    for (size_t l = 0; l < x.levels.size(); l++)
      if (x.levels[l].term >= 0 && !query.terms[static_cast<size_t>(x.levels[l].term)].empty() &&
          !(l + 1 == x.levels.size() && x.negateLast))
        shown[static_cast<size_t>(matcher->patternOf[static_cast<size_t>(x.levels[l].term)])] = true;
  // Where a text without any of the terms matches, every text is a candidate.
  std::vector<uint8_t> none(terms.size() + 1, 0);
  none[terms.size()] = 1;
  const bool candidates = !evaluateWhole(*matcher, none.data());
  if (terms.empty()) {
    matcher->withoutPatterns = evaluateWhole(*matcher, none.data());
  } else if (!compileMatcher(matcher.get(), terms, shown, query.rules, candidates, error)) {
    return false;
  }
  e->whole = matcher.get();
  matchers_.push_back(std::move(matcher));
  return true;
}

void prepareTermScratch(const TermMatcher& m) {
  grow(m.candidates);
  grow(m.exact);
  if (m.whole) foundPatterns.resize(m.patternCount + 1);
}

bool hasCandidatePattern(const TermMatcher& m) { return m.candidates != nullptr; }

bool termMatchesEmpty(const TermMatcher& m) { return m.matchesEmpty; }

const std::string& termLiteral(const TermMatcher& m) { return m.literal; }

int64_t findTermCandidate(const TermMatcher& m, const uint8_t* haystack, size_t length) {
  if (m.candidates == nullptr) return length > 0 ? 1 : -1;
  int64_t end = -1;
  hs_scan(m.candidates, reinterpret_cast<const char*>(haystack), static_cast<unsigned>(length), 0, scratch.room,
          onCandidate, &end);
  return end;
}

bool termMatches(const TermMatcher& m, const uint8_t* text, size_t length) {
  if (m.exact == nullptr) return m.withoutPatterns;
  const char* bytes = reinterpret_cast<const char*>(matchedText(m, text, length));
  if (!m.whole)
    return hs_scan(m.exact, bytes, static_cast<unsigned>(length), 0, scratch.room, onExact, nullptr) == HS_SCAN_TERMINATED;
  std::fill(foundPatterns.begin(), foundPatterns.end(), 0);
  foundPatterns.back() = 1;  // the empty term's
  FoundContext c{&m, reinterpret_cast<const uint8_t*>(bytes), length};
  hs_scan(m.exact, bytes, static_cast<unsigned>(length), 0, scratch.room, onFound, &c);
  return evaluateWhole(m, foundPatterns.data());
}

void forEachLiteralSpan(const Literal& literal, const uint8_t* text, size_t length, bool wholeWord, SpanSink mark,
                        void* context) {
  for (size_t at = 0; at + literal.length <= length; at++) {
    const uint8_t* found = findLiteral(literal, text + at, length - at);
    if (found == nullptr) break;
    at = static_cast<size_t>(found - text);
    if (!wholeWord || standsAsWord(text, length, at, at + literal.length)) mark(context, at, at + literal.length);
  }
}

void forEachTermSpan(const TermMatcher& m, const uint8_t* text, size_t length, SpanSink mark, void* context) {
  const uint8_t* matched = matchedText(m, text, length);
  const auto shown = [&](size_t start, size_t end) {
    // The bytes of a word are the same in a text with its line ends swapped.
    if (!m.wholeWord || standsAsWord(matched, length, start, end)) mark(context, start, end);
  };
  for (const Literal& literal : m.spanLiterals) forEachLiteralSpan(literal, matched, length, m.wholeWord, mark, context);
  // A term too long for the literal search is compared at every place: highlights look at one text.
  for (const std::string& term : m.spanLongTerms) {
    for (size_t at = 0; at + term.size() <= length; at++) {
      size_t i = 0;
      while (i < term.size() && (m.ignoreCase ? foldCp437(matched[at + i]) : matched[at + i]) == static_cast<uint8_t>(term[i])) i++;
      if (i == term.size()) shown(at, at + term.size());
    }
  }
  const re2::StringPiece input(reinterpret_cast<const char*>(matched), length);
  // With -w the term is group 1 between the bytes around a word: the search goes on from the byte
  // before the span's end, which may be the next word's leading byte.
  const int group = m.wholeWord ? 1 : 0;
  for (const auto& re : m.spanPatterns) {
    re2::StringPiece found[2];
    for (size_t at = 0; at <= length && re->Match(input, at, length, RE2::UNANCHORED, found, group + 1);) {
      const size_t start = static_cast<size_t>(found[group].data() - input.data()), end = start + found[group].size();
      if (end > start) shown(start, end);
      at = end > start ? std::max(end - 1, at + 1) : start + 1;
    }
  }
}
