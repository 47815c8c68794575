// Where a text shows the matches of a search: the spans of every occurrence of the terms that a match
// shows, by the search's rules, for the program's message area and maildig-search's printed messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/expression.h"
#include "search/terms.h"

// Calls mark for each match in text[0, length) (which holds no NUL) of a term that a match shows (see
// termShownInMatches): every occurrence of a literal term, overlapping ones included, and with whole
// words only those that stand as one; for a compiled term, the span of each of its matches. The
// literal terms allocate nothing.
void forEachShownMatch(const Expression& expression, const uint8_t* text, size_t length, SpanSink mark, void* context);
