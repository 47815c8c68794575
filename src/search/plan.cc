// The plan of a scan: the expression's distinct terms and levels, the batches, and the evaluation rules
// over the levels of the terms searched and found.
#include "search/plan.h"

#include <cstring>

#include "search/terms.h"

namespace {

// Below this many terms of common fingerprints, a pass per term is faster than a set search.
constexpr int MIN_COMMON_SET = 4;

// The same term at two levels is one term (a compiled one is the same matcher). A compiled term is found
// by the literal searches where every match holds a literal that is not common, else by its candidate
// pattern.
int termIndex(SearchPlan& plan, const ExpressionLevel& level, const TermMatcher* matcher) {
  for (int t = 0; t < plan.termCount; t++) {
    if (plan.matchers[t] != matcher) continue;
    const Literal& term = plan.terms[t];
    if (matcher != nullptr || (term.length == level.termLength && memcmp(term.bytes, level.term, term.length) == 0))
      return t;
  }
  const int t = plan.termCount++;
  plan.matchers[t] = matcher;
  plan.termLevels[t] = 0;
  plan.byLiteral[t] = true;
  if (matcher == nullptr) {
    prepareLiteral(level.term, level.termLength, plan.ignoreCase, &plan.terms[t]);
    return t;
  }
  prepareTermScratch(*matcher);
  const std::string& literal = termLiteral(*matcher);
  if (literal.size() >= 2 && literal.size() <= MAX_LITERAL && !termMatchesEmpty(*matcher)) {
    prepareLiteral(reinterpret_cast<const uint8_t*>(literal.data()), static_cast<int>(literal.size()), plan.ignoreCase,
                   &plan.terms[t]);
    plan.byLiteral[t] = !plan.terms[t].common;
  } else {
    plan.byLiteral[t] = false;
  }
  return t;
}

}  // namespace

// The levels whose terms are among the given ones, the levels of the empty term included.
uint64_t levelsOf(const SearchPlan& plan, uint32_t terms) {
  uint64_t levels = plan.emptyLevels;
  for (; terms != 0; terms &= terms - 1) levels |= plan.termLevels[__builtin_ctz(terms)];
  return levels;
}

// The evaluation rules, walked from the first level, with the levels of the terms found (hits) and of
// the terms searched, found or not. A searched level ends the walk when it is a miss before "&" or a
// hit before "|", the last level always; an unsearched level may end it, which makes its decision one
// possibility among others.
Outcome outcomeOf(const SearchPlan& plan, uint64_t hits, uint64_t searched) {
  const uint64_t last = 1ull << (plan.levelCount - 1);
  const uint64_t stops = (searched & ((plan.orLevels & hits) | (plan.andLevels & ~hits))) | last;
  const uint64_t stop = stops & -stops;
  const uint64_t open = ~searched & (stop - 1);
  bool canYes = (open & plan.orLevels) != 0, canNo = (open & plan.andLevels) != 0;
  if (stop == last) {
    if ((searched & last) == 0) return OUTCOME_OPEN;
    (((hits & last) != 0) != plan.negateLast ? canYes : canNo) = true;
  } else {
    ((stop & plan.orLevels) != 0 ? canYes : canNo) = true;
  }
  if (canYes && canNo) return OUTCOME_OPEN;
  return canYes ? OUTCOME_YES : OUTCOME_NO;
}

// Distinct terms, then batches: the terms of rare fingerprints together, and those of common ones
// together, as many as one set search takes and no further than the next "&", each kind in the order
// of the levels that first name the terms. The rare kind is searched first: its pass is the cheapest,
// and the records it settles are not searched for the common terms at all.
void preparePlan(const Expression& e, SearchPlan& plan) {
  plan.ignoreCase = e.rules.ignoreCase;
  plan.wholeWord = e.rules.wholeWord && !e.rules.regex;
  plan.levelCount = e.levelCount;
  plan.negateLast = e.negateLast;
  plan.termCount = 0;
  plan.emptyLevels = plan.orLevels = plan.andLevels = 0;
  for (int l = 0; l < e.levelCount; l++) {
    const ExpressionLevel& level = e.levels[l];
    const uint64_t bit = 1ull << l;
    // A whole query is one level, its matcher the term.
    const TermMatcher* matcher = e.whole != nullptr ? e.whole : e.matchers[l];
    const int t = level.termLength == 0 ? -1 : termIndex(plan, level, matcher);
    plan.levelTerm[l] = static_cast<int8_t>(t);
    if (t < 0) plan.emptyLevels |= bit;
    else plan.termLevels[t] |= bit;
    if (level.ending == '|') plan.orLevels |= bit;
    if (level.ending == '&') plan.andLevels |= bit;
  }
  int common = 0;
  for (int t = 0; t < plan.termCount; t++) common += plan.byLiteral[t] && plan.terms[t].common;
  plan.batchCount = 0;
  for (int kind = 0; kind < 2; kind++) {
    const int capacity = kind == 1 && common < MIN_COMMON_SET ? 1 : literalSetCapacity();
    int size = capacity;  // of the batch that takes the next term
    uint32_t assigned = 0;
    for (int l = 0; l < e.levelCount; l++) {
      const int t = plan.levelTerm[l];
      if (t >= 0 && plan.byLiteral[t] && plan.terms[t].common == (kind == 1) && (assigned >> t & 1) == 0) {
        assigned |= 1u << t;
        if (size == capacity) {
          // Every field a scan reads is set: a state's plan is prepared again for each scan, and a batch of
          // the last plan may have been one of candidates, whose count of chunks to match whole runs on.
          Batch& fresh = plan.batches[plan.batchCount++];
          fresh.kind = BATCH_LITERALS;
          fresh.terms = 0;
          fresh.searched = fresh.candidates = fresh.everyFor = 0;
          size = 0;
        }
        Batch& batch = plan.batches[plan.batchCount - 1];
        batch.term[size++] = static_cast<int8_t>(t);
        batch.terms |= 1u << t;
        batch.set.count = size;
      }
      // The terms after an "&" matter only in the records that hold what stands before it, which the
      // batches so far find: they go into a batch of their own, searched in those records alone.
      if (e.levels[l].ending == '&' && size > 0) size = capacity;
    }
  }
  // The compiled terms last, each in a batch of its own: their passes cost the most, and the records that
  // the literals settle are not searched for them at all.
  for (int t = 0; t < plan.termCount; t++) {
    if (plan.byLiteral[t]) continue;
    Batch& batch = plan.batches[plan.batchCount++];
    batch.kind = hasCandidatePattern(*plan.matchers[t]) ? BATCH_CANDIDATES : BATCH_EVERY;
    batch.searched = batch.candidates = batch.everyFor = 0;
    batch.terms = 1u << t;
    batch.term[0] = static_cast<int8_t>(t);
    batch.set.count = 1;
  }
  uint32_t known = 0;
  for (int b = 0; b < plan.batchCount; b++) {
    Batch& batch = plan.batches[b];
    if (batch.kind == BATCH_LITERALS) {
      const Literal* literals[MAX_LITERAL_SET];
      batch.longest = 0;
      for (int i = 0; i < batch.set.count; i++) {
        literals[i] = &plan.terms[batch.term[i]];
        if (literals[i]->length > batch.longest) batch.longest = literals[i]->length;
      }
      prepareLiteralSet(literals, batch.set.count, &batch.set);
    }
    known |= batch.terms;
    batch.untouched = outcomeOf(plan, plan.emptyLevels, levelsOf(plan, known));
  }
  plan.fixed = outcomeOf(plan, plan.emptyLevels, plan.emptyLevels);
  plan.dense = plan.fixed == OUTCOME_OPEN && plan.batches[0].untouched == OUTCOME_OPEN;
}

