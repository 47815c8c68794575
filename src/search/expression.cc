// Reading the search expression into levels.
#include "search/expression.h"

void prepareExpression(const char* text, Expression* e, const TermRules& rules) {
  e->rules = rules;
  int16_t level = 0;
  int bangs = 0;
  e->levels[0].termLength = 0;
  for (int i = 0; i < MAX_EXPRESSION && text[i] != '\0'; i++) {
    const char c = text[i];
    ExpressionLevel& current = e->levels[level];
    if (c == '!') {
      bangs++;
    } else if (c == '(' || c == ')') {
      continue;
    } else if (c == '&' || c == '|') {
      // The operator replaces the level's mode, so a "!" before it in the same level has no effect.
      current.ending = c;
      bangs = 0;
      level++;
      e->levels[level].termLength = 0;
    } else {
      current.term[current.termLength++] = static_cast<uint8_t>(c);
    }
  }
  e->levels[level].ending = 0;
  e->levelCount = static_cast<int16_t>(level + 1);
  e->negateLast = bangs > 0;
}

bool termShownInMatches(const Expression& e, int level) {
  return e.levels[level].termLength > 0 && !(level == e.levelCount - 1 && e.negateLast);
}

int16_t parenthesisBalance(const char* text) {
  int16_t balance = 0;
  for (int i = 0; i < MAX_EXPRESSION && text[i] != '\0'; i++) {
    if (text[i] == '(') balance++;
    if (text[i] == ')') balance--;
  }
  return balance;
}
