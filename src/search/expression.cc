// Reading the search expression into levels.
#include "search/expression.h"

#include <cstring>

namespace {

struct LevelSink {
  Expression* e;
  int16_t level = 0;
  int bangs = 0;

  void termByte(uint8_t c) {
    ExpressionLevel& current = e->levels[level];
    // Needs no bounds check: each byte of the text gives at most one term byte, and at most
    // MAX_EXPRESSION (63) are read, below TERM_SIZE (80).
    current.term[current.termLength++] = c;
  }
  void bang() { bangs++; }
  void parenthesis(char) {}
  void endLevel(char c) {
    // The operator replaces the level's mode, so a "!" before it in the same level has no effect.
    e->levels[level].ending = c;
    bangs = 0;
    level++;
    // A level's length is cleared only when the level is reached; 63 operators end at index 63,
    // the last of MAX_LEVELS.
    e->levels[level].termLength = 0;
  }
};

struct BalanceSink {
  int balance = 0;
  void termByte(uint8_t) {}
  void bang() {}
  void parenthesis(char c) { balance += c == '(' ? 1 : -1; }
  void endLevel(char) {}
};

}  // namespace

void prepareExpression(const char* text, Expression* e, const TermRules& rules) {
  e->rules = rules;
  e->whole = nullptr;
  memset(e->matchers, 0, sizeof e->matchers);
  e->levels[0].termLength = 0;
  LevelSink sink{e};
  splitExpression(text, strnlen(text, MAX_EXPRESSION), rules.regex, sink);
  e->levels[sink.level].ending = 0;
  e->levelCount = static_cast<int16_t>(sink.level + 1);
  // Only the bangs since the last operator are left: "a&!b" leaves 1 and negates, "!a&b" leaves 0
  // and does not.
  e->negateLast = sink.bangs > 0;
}

bool termShownInMatches(const Expression& e, int level) {
  // For "a&!b", level 0 is shown and level 1 is not.
  return e.levels[level].termLength > 0 && !(level == e.levelCount - 1 && e.negateLast);
}

int parenthesisBalance(const char* text, size_t length, bool regex) {
  BalanceSink sink;
  splitExpression(text, length, regex, sink);
  return sink.balance;
}
