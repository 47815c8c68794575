// The plan of a scan: an expression read once into its distinct terms, the bit sets of the levels that
// the evaluation rules walk, and the batches of terms that the scan searches together, each in one pass.
// It needs no file: the outcome of a record follows from which terms were searched and found.
#pragma once

#include <cstdint>

#include "search/expression.h"
#include "search/literal.h"

struct TermMatcher;

constexpr int MAX_TERMS = (MAX_EXPRESSION + 1) / 2;  // the non-empty terms stand between operators
static_assert(MAX_TERMS <= 32, "the terms of a record are the bits of a 32-bit word");

// A record's outcome, as far as the terms known so far tell it.
enum Outcome : uint8_t { OUTCOME_NO, OUTCOME_YES, OUTCOME_OPEN };

// How a batch finds the records where its terms may stand: by the literal searches, by the candidate
// pattern of its one compiled term, or not at all (its term is matched in every record).
enum BatchKind : uint8_t { BATCH_LITERALS, BATCH_CANDIDATES, BATCH_EVERY };

// Terms searched together in one pass.
struct Batch {
  BatchKind kind;
  LiteralSet set;
  uint32_t terms;                // the plan's terms, as bits
  int8_t term[MAX_LITERAL_SET];  // the plan's term of each literal of the set
  uint8_t longest;               // the length of the longest term
  Outcome untouched;             // after this batch, the outcome of a record where no term was found
  // Of a batch of candidates, in the chunk: the records searched and those where a candidate stood;
  // where most had one, the pass finds little to leave out, and the next chunks match every text
  // alone instead, which is the cheaper then. The scan keeps them.
  uint32_t searched, candidates;
  uint8_t everyFor;  // chunks left to match every text of
};

// The expression prepared for a scan: its levels, its distinct terms and the batches that find them.
struct SearchPlan {
  int16_t levelCount;
  int8_t levelTerm[MAX_LEVELS];  // -1: the empty term
  bool negateLast;
  // Levels as bits: those of each term, of the empty term, and those ended by "|" and by "&".
  uint64_t termLevels[MAX_TERMS];
  uint64_t emptyLevels, orLevels, andLevels;
  int termCount;
  Literal terms[MAX_TERMS];
  // A term that its literal cannot decide: compiled (a regular expression, a whole query), or a word
  // that the literal finds and the bytes around it confirm.
  const TermMatcher* matchers[MAX_TERMS];
  bool byLiteral[MAX_TERMS];  // found by the literal searches (of its literal, where compiled)
  bool wholeWord;
  int batchCount;
  Batch batches[MAX_TERMS];
  Outcome fixed;  // the outcome of every record before any term is searched
  bool dense;     // the first batch's absence leaves a record open
  bool ignoreCase;
};

// Reads the expression into the plan, on the thread that scans with it (a compiled term's scratch is
// made ready for that thread). The batches: the terms of rare fingerprints together, then those of
// common ones, as many as one set search takes and no further than the next "&", each kind in the
// order of the levels that first name the terms; then each compiled term alone.
void preparePlan(const Expression& expression, SearchPlan& plan);

// The levels whose terms are among the given ones, the levels of the empty term included.
uint64_t levelsOf(const SearchPlan& plan, uint32_t terms);

// The outcome that the levels of the terms found (hits) and of those searched, found or not, settle:
// OPEN where the terms not yet searched can still decide it either way.
Outcome outcomeOf(const SearchPlan& plan, uint64_t hits, uint64_t searched);

// Whether the term's literal alone does not decide it: it is compiled, or a whole word.
inline bool needsConfirming(const SearchPlan& plan, int term) {
  return plan.matchers[term] != nullptr || plan.wholeWord;
}
