// Tests of the scan's plan, from expressions alone: the outcome it gives a record for every choice of
// terms searched and found against the evaluation rules over every way the terms not searched may
// turn out, and the batches it makes of a table of expressions.
#include "search/plan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/terms.h"

namespace {

// The rules read plainly over the levels, with the truth of each of the plan's terms as a bit.
bool ruleValue(const SearchPlan& plan, uint32_t truths) {
  const auto hit = [&](int l) { return plan.levelTerm[l] < 0 || (truths >> plan.levelTerm[l] & 1) != 0; };
  bool value = hit(plan.levelCount - 1) != plan.negateLast;
  for (int l = plan.levelCount - 1; l-- > 0;) {
    value = (plan.orLevels >> l & 1) != 0 ? hit(l) || value : hit(l) && value;
  }
  return value;
}

// A settled outcome holds for every way the terms not searched turn out; with every term searched, the
// outcome is settled and is the rules' own.
void expectSoundOutcomes(const char* text, const TermRules& rules = {}) {
  Expression e;
  prepareExpression(text, &e, rules);
  SearchPlan plan;
  preparePlan(e, plan);
  ASSERT_LE(plan.termCount, 12) << text;
  const uint32_t all = (1u << plan.termCount) - 1;
  for (uint32_t searched = 0; searched <= all; searched++) {
    for (uint32_t found = searched;; found = (found - 1) & searched) {
      const Outcome outcome = outcomeOf(plan, levelsOf(plan, found), levelsOf(plan, searched));
      bool canYes = false, canNo = false;
      const uint32_t unsearched = all & ~searched;
      for (uint32_t rest = unsearched;; rest = (rest - 1) & unsearched) {
        (ruleValue(plan, found | rest) ? canYes : canNo) = true;
        if (rest == 0) break;
      }
      const Outcome settled = canYes && canNo ? OUTCOME_OPEN : canYes ? OUTCOME_YES : OUTCOME_NO;
      // The same term at two levels may leave open what is in fact settled: only a settled outcome must
      // be right.
      EXPECT_TRUE(outcome == settled || outcome == OUTCOME_OPEN)
          << text << ", searched " << searched << ", found " << found << ": " << int{outcome};
      if (searched == all) {
        EXPECT_EQ(outcome, settled) << text << ", found " << found;
      }
      if (found == 0) break;
    }
  }
}

TEST(PlanTest, OutcomesHoldWhateverTheTermsNotSearchedHold) {
  for (const char* text : {"", "cat", "!cat", "cat|", "|cat", "cat&", "&cat", "cat|dog", "cat&dog", "cat&!dog",
                           "cat|dog&!fish", "cat&dog|fish&bird|!eel", "cat|dog&cat", "cat&cat|!cat", "a|b|c|d|e|f",
                           "a&b&c&d&e&!f", "a|&b||c&!", "(cat|dog)&fish", "cat!dog|fish"})
    expectSoundOutcomes(text);
}

TEST(PlanTest, OutcomesHoldForRandomExpressions) {
  std::mt19937 random(29);
  const char* const terms[] = {"", "a", "b", "c", "d", "e", "ab", "a"};
  for (int round = 0; round < 300; round++) {
    std::string text;
    const int levels = 1 + static_cast<int>(random() % 9);
    for (int l = 0; l < levels; l++) {
      if (l > 0) text += random() % 2 ? '&' : '|';
      text += terms[random() % std::size(terms)];
    }
    if (random() % 3 == 0) text += '!';
    expectSoundOutcomes(text.c_str());
  }
}

// The batches as text: each in brackets, its terms by their bytes, then the outcome of a record where
// none of its terms (nor of the batches before) was found: y, n or ? for open.
std::string batchesOf(const char* text, const TermRules& rules = {}) {
  Expression e;
  prepareExpression(text, &e, rules);
  SearchTerms compiled;
  std::string error;
  if (!compiled.prepare(&e, &error)) return error;
  SearchPlan plan;
  preparePlan(e, plan);
  std::string shown;
  for (int b = 0; b < plan.batchCount; b++) {
    const Batch& batch = plan.batches[b];
    if (b > 0) shown += ' ';
    shown += batch.kind == BATCH_LITERALS ? "[" : batch.kind == BATCH_CANDIDATES ? "candidates[" : "every[";
    for (int i = 0; i < batch.set.count; i++) {
      if (i > 0) shown += ' ';
      const int t = batch.term[i];
      if (plan.matchers[t] != nullptr && !plan.byLiteral[t]) shown += '#' + std::to_string(t);
      else shown.append(reinterpret_cast<const char*>(plan.terms[t].bytes), plan.terms[t].length);
    }
    shown += ']';
    shown += "ny?"[batch.untouched];
  }
  return shown + " fixed " + "ny?"[plan.fixed] + (plan.dense ? " dense" : "");
}

struct BatchCase {
  const char* expression;
  TermRules rules;
  const char* batches;
};

TEST(PlanTest, BatchesOfTerms) {
  // The set search takes several terms in one pass only on the SIMD paths.
  const LiteralPath previous = literalPath();
  if (!setLiteralPath(LITERAL_SSE2)) GTEST_SKIP() << "the processor lacks SSE2";
  const BatchCase cases[] = {
      // Rare terms of one "|" run share a batch; a record without them is settled.
      {"zebra|quartz", {}, "[zebra quartz]n fixed ?"},
      // An "&" starts a new batch, searched only where the one before was found.
      {"zebra&quartz", {}, "[zebra]n [quartz]n fixed ?"},
      {"zebra&!quartz", {}, "[zebra]n [quartz]n fixed ?"},
      // Only the last level's "!" counts.
      {"!zebra|quartz", {}, "[zebra quartz]n fixed ?"},
      {"zebra|!quartz", {}, "[zebra quartz]y fixed ?"},
      {"zebra&quartz|jukebox", {}, "[zebra]n [quartz jukebox]n fixed ?"},
      // A term named twice is one term.
      {"zebra|quartz&zebra", {}, "[zebra quartz]n fixed ?"},
      // The empty term settles every record before anything is searched.
      {"zebra|", {}, "[zebra]y fixed y"},
      {"", {}, " fixed y"},
      {"!", {}, " fixed n"},
      // Common terms after the rare ones, each alone while they are few, together from four on. Without
      // the first batch's term a record is still open: every record keeps its own outcome (dense).
      {"the|zebra|and", {}, "[zebra]? [the]? [and]n fixed ? dense"},
      {"the|and|is|in|zebra", {}, "[zebra]? [the and is in]n fixed ? dense"},
      // As many terms as one pass takes.
      {"zebra|quartz|jukebox|zeppelin|sphinx|wyvern|kumquat|fjord|oxbow", {},
       "[zebra quartz jukebox zeppelin sphinx wyvern kumquat fjord]? [oxbow]n fixed ? dense"},
      // Case folded terms are searched in their small letters.
      {"Zebra|QUARTZ", {.ignoreCase = true}, "[zebra quartz]n fixed ?"},
      // A regular expression is found by its literal where that is rare, else by its own pass, last.
      {"zeb.a|quartz", {.regex = true}, "[zeb quartz]n fixed ?"},
      {"z.b.a|quartz", {.regex = true}, "[quartz]? candidates[#0]n fixed ? dense"},
  };
  for (const BatchCase& c : cases) EXPECT_EQ(batchesOf(c.expression, c.rules), c.batches) << c.expression;
  setLiteralPath(previous);
}

}  // namespace
