// The search of F10: the form's expression and the configured path handed to the scan, and the spinner
// that shows the scan going on.
#include "app/runsearch.h"

#include <cstring>

#include "base/dospath.h"
#include "config/config.h"
#include "form/fields.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "search/expression.h"
#include "search/terms.h"
#include "viewer/matchlist.h"

namespace {

const char SPINNER[] = "|/-\\";

// The spinner turns once per message; the display shows it at most every few tens of milliseconds.
void turnSpinner(void*, int64_t recordsRead) {
  putChar(static_cast<uint8_t>(SPINNER[recordsRead % 4]), STATUS_ROW, 0, PC_CYAN, PC_BLACK);
  refreshScreenIfDue();
}

}  // namespace

int16_t runSearch() {
  // The expression is the field as shown: a NUL that an earlier trim left inside it shows as a blank
  // and reads as one. The blanks at its end then become NULs, which end the expression.
  for (int i = 0; i < SEARCH_WIDTH; i++)
    if (searchBuffer[i] == '\0') searchBuffer[i] = ' ';
  for (int i = SEARCH_WIDTH - 1; i >= 0 && searchBuffer[i] == ' '; i--) searchBuffer[i] = '\0';
  const char* text = reinterpret_cast<const char*>(searchBuffer);
  const int balance = parenthesisBalance(text, strnlen(text, MAX_EXPRESSION), searchRules.regex);
  matchCount = -1;
  closeMessageFile();
  messageFile = openDosPath(messagePath);
  if (messageFile < 0) return STATUS_NO_CONFERENCE;
  if (balance != 0) return STATUS_PAREN_MISMATCH;

  prepareExpression(text, &searchExpression, searchRules);
  // Regular expressions are compiled here, once a search; plain terms and whole words need nothing.
  static SearchTerms compiled;
  static std::string error;
  if (!compiled.prepare(&searchExpression, &error)) return STATUS_BAD_EXPRESSION;
  putChar(static_cast<uint8_t>(SPINNER[0]), STATUS_ROW, 0, PC_CYAN, PC_BLACK);
  scanForMatches(messageFile, searchExpression, turnSpinner, nullptr);
  putChar(' ', STATUS_ROW, 0, PC_CYAN, PC_BLACK);
  return matchCount == -1 ? STATUS_NO_MESSAGES : STATUS_NONE;
}
