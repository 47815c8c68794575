// The spans of a text's matches, found as the scan finds its terms.
#include "search/highlights.h"

#include "base/cp437.h"
#include "search/literal.h"

void forEachShownMatch(const Expression& e, const uint8_t* text, size_t length, SpanSink mark, void* context) {
  if (e.whole != nullptr) {
    forEachTermSpan(*e.whole, text, length, mark, context);
    return;
  }
  // Spans reach mark level by level, not in text order, and those of different terms may overlap
  // or repeat.
  for (int l = 0; l < e.levelCount; l++) {
    if (!termShownInMatches(e, l)) continue;
    if (e.matchers[l] != nullptr) {
      forEachTermSpan(*e.matchers[l], text, length, mark, context);
      continue;
    }
    const ExpressionLevel& level = e.levels[l];
    Literal literal;
    // Empty terms were skipped above, so there is at least the one byte that prepareLiteral reads
    // when it picks the rarest.
    prepareLiteral(level.term, level.termLength, e.rules.ignoreCase, &literal);
    forEachLiteralSpan(literal, text, length, e.rules.wholeWord, mark, context);
  }
}
