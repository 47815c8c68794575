// Fuzzes the terms of the scan: an expression, or a whole query of several expressions and terms (as
// maildig-search's -e and -f give them), by any rules, and a few message texts from the input, written
// as records whose header fields repeat the expression, so that terms also stand in headers (where they
// must not be found). Every record's outcome must be the plain one: for literal terms the plain reading
// of the rules (plainrules.h), exact or, with case ignored, on the expression and texts with their
// letters folded; for regular expressions the expression evaluated with each term decided alone by its
// compiled matcher on the record's text. A term that is not a valid expression must be refused with
// an error. Where a match shows, the spans that the highlights mark must be the occurrences of the
// shown literal terms, and for regular expressions texts that one of the shown terms matches alone.
//
// Input: a rules byte (bit 0 ignores case, bit 1 matches whole words, bit 2 reads the terms as
// regular expressions, bit 3 reads a whole query), a buffer byte (chooseScanBuffer), then
// - the expression, up to a NUL and at most 63 bytes (splitFuzzInput), or
// - with bit 3, the query, up to a NUL: items each ended by 0xFE (an expression) or 0xFD (a term, each
//   byte its own), then one expression more of the bytes after the last item, unless they are none and
//   an item came before;
// then the texts, separated by 0xFF bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/testsupport/casefolded.h"
#include "fuzzfile.h"
#include "plainrules.h"
#include "qwk/layout.h"
#include "qwk/testsupport/testrecords.h"
#include "search/engine.h"
#include "search/highlights.h"
#include "search/scanstate.h"
#include "search/terms.h"

namespace {

constexpr size_t MOST_TEXT = 127 * BLOCK_SIZE;
constexpr uint8_t ENDS_EXPRESSION = 0xFE;
constexpr uint8_t ENDS_TERM = 0xFD;

// The scans' state, kept from one input to the next as a worker keeps its own.
ScanState scanState;

using Spans = std::set<std::pair<size_t, size_t>>;

// A record of the text (whole blocks already) whose addressee, sender and subject are the expression
// over and over.
std::string record(const std::string& expression, const std::string& text) {
  constexpr size_t NAMES = HEADER_TO.width + HEADER_FROM.width + HEADER_SUBJECT.width;
  std::string names;
  while (!expression.empty() && names.size() < NAMES) names += expression;
  names.resize(NAMES, ' ');
  TestMessage m;
  m.text = text;
  m.to = names.substr(0, HEADER_TO.width);
  m.from = names.substr(HEADER_TO.width, HEADER_FROM.width);
  m.subject = names.substr(HEADER_TO.width + HEADER_FROM.width);
  return testRecord(m);
}

bool collect(void* context, const ScanMatch& match) {
  static_cast<std::vector<int64_t>*>(context)->push_back(match.offset);
  return true;
}

// What the log shows of spans that differ, beside the property that broke.
void printSpans(const char* whose, const Spans& spans) {
  fprintf(stderr, "%s", whose);
  for (const auto& [start, end] : spans) fprintf(stderr, " [%zu, %zu)", start, end);
  fprintf(stderr, "\n");
}

void markSpan(void* context, size_t start, size_t end) { static_cast<Spans*>(context)->emplace(start, end); }

// The items of a query: each text, and whether it is a term rather than an expression.
struct Item {
  std::string text;
  bool term;
};

std::vector<Item> queryItems(const uint8_t* data, size_t size, size_t* used) {
  const auto* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t end = nul != nullptr ? static_cast<size_t>(nul - data) : size;
  *used = nul != nullptr ? end + 1 : end;
  std::vector<Item> items;
  size_t start = 0;
  for (size_t i = 0; i < end; i++) {
    if (data[i] != ENDS_EXPRESSION && data[i] != ENDS_TERM) continue;
    items.push_back({std::string(reinterpret_cast<const char*>(data + start), i - start), data[i] == ENDS_TERM});
    start = i + 1;
  }
  if (start < end || items.empty())
    items.push_back({std::string(reinterpret_cast<const char*>(data + start), end - start), false});
  return items;
}

// A regular expression without a mark of the syntax: one that must match as its literal does.
bool literalOnly(const std::string& term) { return term.find_first_of(".[]()*+?{}|^$\\") == std::string::npos; }

// A term with its own matcher: compiled alone by the rules of the search, or the scan's own matcher of
// an expression's level.
struct LoneTerm {
  std::string term;
  SearchTerms terms;
  Expression expression;
  const TermMatcher* matcher = nullptr;  // null for the empty term
};

std::unique_ptr<LoneTerm> compileAlone(const std::string& term, const TermRules& rules) {
  auto lone = std::make_unique<LoneTerm>();
  lone->term = term;
  if (term.empty()) return lone;
  Query query;
  query.rules = rules;
  addQueryTerm(&query, term);
  std::string error;
  // The query compiled with it, so it compiles alone.
  FUZZ_CHECK(lone->terms.prepare(query, &lone->expression, &error));
  lone->matcher = lone->expression.whole != nullptr ? lone->expression.whole : lone->expression.matchers[0];
  FUZZ_CHECK(lone->matcher != nullptr);
  prepareTermScratch(*lone->matcher);
  return lone;
}

// What decides each text: for regular expressions the compiled terms alone, else the plain rules.
struct Decider {
  TermRules rules;
  bool query = false;
  std::string expression;                // an expression alone
  const Expression* prepared = nullptr;  // its levels and matchers, as the scan has them
  std::vector<Item> items;               // a query's
  const Query* built = nullptr;          // the query as the program read it
  std::vector<std::unique_ptr<LoneTerm>> alone;  // by the query's terms, or the expression's levels

  std::string folded(const std::string& bytes) const { return rules.ignoreCase ? caseFolded(bytes) : bytes; }

  bool plainHit(const std::string& term, const std::string& text) const {
    return plainOccurs(folded(term), folded(text), rules.wholeWord);
  }
  bool hit(const LoneTerm& lone, const std::string& text) const {
    if (lone.matcher == nullptr) return true;
    const bool matched = termMatches(*lone.matcher, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (literalOnly(lone.term)) FUZZ_CHECK(matched == plainHit(lone.term, text));
    return matched;
  }

  // The levels from index on, each hit combined with the value of the rest; the last inverted by "!".
  template <typename Levels, typename Hit>
  static bool evaluate(const Levels& levels, size_t count, bool negateLast, size_t index, const Hit& hitOf) {
    const bool value = hitOf(index);
    if (index + 1 == count) return value != negateLast;
    const bool rest = evaluate(levels, count, negateLast, index + 1, hitOf);
    return levels[index].ending == '|' ? value || rest : value && rest;
  }

  // The text up to its first NUL, as the scan searches it.
  bool matches(const std::string& text) const {
    if (!rules.regex) {
      if (!query) return plainMatch(folded(expression), folded(text), rules.wholeWord);
      for (const Item& item : items)
        if (item.term ? plainHit(item.text, text) : plainMatch(folded(item.text), folded(text), rules.wholeWord))
          return true;
      return false;
    }
    if (!query)
      return evaluate(prepared->levels, static_cast<size_t>(prepared->levelCount), prepared->negateLast, 0,
                      [&](size_t l) { return hit(*alone[l], text); });
    for (const QueryExpression& e : built->expressions) {
      auto hitOf = [&](size_t l) {
        const int term = e.levels[l].term;
        return term < 0 || hit(*alone[static_cast<size_t>(term)], text);
      };
      if (evaluate(e.levels, e.levels.size(), e.negateLast, 0, hitOf)) return true;
    }
    return false;
  }

  // The terms whose occurrences a match shows: the plain reading's for literal terms, else those of the
  // levels that the program read, but for the last one when a "!" inverts it.
  std::vector<std::string> shownTerms() const {
    std::vector<std::string> shown;
    auto take = [&](const std::vector<std::string>& terms) { shown.insert(shown.end(), terms.begin(), terms.end()); };
    if (!rules.regex && !query) take(plainShownTerms(expression));
    if (!rules.regex && query) {
      for (const Item& item : items) {
        if (item.term && !item.text.empty()) shown.push_back(item.text);
        if (!item.term) take(plainShownTerms(item.text));
      }
    }
    if (rules.regex && !query) {
      for (size_t l = 0; l < alone.size(); l++)
        if (!alone[l]->term.empty() && !(l + 1 == alone.size() && prepared->negateLast))
          shown.push_back(alone[l]->term);
    }
    if (rules.regex && query) {
      for (const QueryExpression& e : built->expressions)
        for (size_t l = 0; l < e.levels.size(); l++)
          if (e.levels[l].term >= 0 && !(l + 1 == e.levels.size() && e.negateLast))
            shown.push_back(built->terms[static_cast<size_t>(e.levels[l].term)]);
    }
    return shown;
  }

  // The spans the highlights mark in the text up to its first NUL: every occurrence of the shown terms
  // where they are literals; where they are regular expressions, texts that one of them matches alone.
  void checkSpans(const std::string& text, const Spans& spans) const {
    const std::vector<std::string> shown = shownTerms();
    const bool literal = !rules.regex || std::all_of(shown.begin(), shown.end(), literalOnly);
    for (const auto& [start, end] : spans) FUZZ_CHECK(start <= end && end <= text.size());
    if (literal) {
      Spans expected;
      for (const std::string& term : shown)
        for (const auto& span : plainOccurrences(folded(term), folded(text), rules.wholeWord))
          expected.insert(span);
      if (spans != expected) {
        printSpans("highlights:", spans);
        printSpans("wanted:    ", expected);
      }
      FUZZ_CHECK(spans == expected);
      return;
    }
    for (const auto& [start, end] : spans) {
      const std::string piece = text.substr(start, end - start);
      bool matched = false;
      for (const auto& lone : alone) {
        if (lone->matcher == nullptr || std::find(shown.begin(), shown.end(), lone->term) == shown.end()) continue;
        matched = matched || termMatches(*lone->matcher, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
      }
      FUZZ_CHECK(matched);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const TermRules rules{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  chooseScanBuffer(scanState, data[1]);
  Decider decider;
  decider.rules = rules;
  decider.query = (data[0] & 8) != 0;
  const uint8_t* rest;
  size_t restSize;
  Query query;
  query.rules = rules;
  std::string names;  // what the headers repeat
  if (decider.query) {
    size_t used;
    decider.items = queryItems(data + 2, size - 2, &used);
    rest = data + 2 + used;
    restSize = size - 2 - used;
    for (const Item& item : decider.items) {
      (item.term ? addQueryTerm : addQueryExpression)(&query, item.text);
      names += item.text;
    }
  } else {
    const SplitInput input = splitFuzzInput(data + 2, size - 2);
    decider.expression = names = input.expression;
    rest = input.rest;
    restSize = input.restSize;
  }

  SearchTerms terms;
  Expression expression;
  std::string error;
  bool compiled;
  if (decider.query) {
    compiled = terms.prepare(query, &expression, &error);
  } else {
    prepareExpression(decider.expression.c_str(), &expression, rules);
    compiled = terms.prepare(&expression, &error);
  }
  if (!compiled) {
    // Only a regular expression can be wrong, and the error says why.
    FUZZ_CHECK(rules.regex && !error.empty());
    return 0;
  }
  decider.prepared = &expression;
  decider.built = &query;
  if (rules.regex && decider.query) {
    for (const std::string& term : query.terms) decider.alone.push_back(compileAlone(term, rules));
  } else if (rules.regex) {
    for (int l = 0; l < expression.levelCount; l++) {
      auto lone = std::make_unique<LoneTerm>();
      const ExpressionLevel& level = expression.levels[l];
      lone->term.assign(reinterpret_cast<const char*>(level.term), static_cast<size_t>(level.termLength));
      lone->matcher = expression.matchers[l];
      FUZZ_CHECK((lone->matcher == nullptr) == lone->term.empty());
      if (lone->matcher != nullptr) prepareTermScratch(*lone->matcher);
      decider.alone.push_back(std::move(lone));
    }
  }

  std::string file;
  std::vector<int64_t> expected;
  std::vector<std::string> texts;
  // Each 0xFF ends a text; the bytes after the last one are a text as well.
  for (size_t at = 0; restSize > 0 && at <= restSize;) {
    const void* separator = memchr(rest + at, 0xFF, restSize - at);
    const size_t stop = separator != nullptr ? static_cast<const uint8_t*>(separator) - rest : restSize;
    std::string text(reinterpret_cast<const char*>(rest + at), std::min(stop - at, MOST_TEXT));
    const size_t blocks = (text.size() + BLOCK_SIZE - 1) / BLOCK_SIZE;
    text.resize(blocks * BLOCK_SIZE, ' ');
    const std::string searched = text.substr(0, text.find('\0'));
    if (decider.matches(searched)) expected.push_back(static_cast<int64_t>(file.size()));
    texts.push_back(searched);
    file += record(names, text);
    at = stop + 1;
  }

  const int fd = memoryFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::vector<int64_t> found;
  scanMessageFile(scanState, fd, expression, collect, nullptr, &found);
  close(fd);
  if (found != expected) {
    // What the log shows beside the property that broke: the records by their offsets.
    for (const auto* list : {&found, &expected}) {
      fprintf(stderr, list == &found ? "scan:  " : "wanted:");
      for (const int64_t offset : *list) fprintf(stderr, " %lld", static_cast<long long>(offset));
      fprintf(stderr, "\n");
    }
  }
  FUZZ_CHECK(found == expected);

  for (const std::string& text : texts) {
    Spans spans;
    forEachShownMatch(expression, reinterpret_cast<const uint8_t*>(text.data()), text.size(), markSpan, &spans);
    decider.checkSpans(text, spans);
  }
  return 0;
}
