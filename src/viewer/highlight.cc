// Match highlighting: the marks of the message loaded last, in a fixed table beside messageText.
#include "viewer/highlight.h"

#include <cstring>

#include "search/record.h"
#include "viewer/lines.h"

// Keeps one mark for each byte of messageText, set anew by markHighlights and read by the other
// two functions. Marks follow text positions, not display lines, so a term split by the wrap shows
// on both lines.
bool highlightMatches;

namespace {

bool marks[MESSAGE_TEXT_SIZE];

}  // namespace

void markHighlights(const Expression& expression) {
  memset(marks, 0, sizeof marks);
  // The bound keeps the count inside the buffer when the text holds no NUL.
  const size_t textLength = strnlen(reinterpret_cast<const char*>(messageText), MESSAGE_TEXT_SIZE);
  for (int16_t i = 0; i < expression.levelCount; i++) {
    if (!termShownInMatches(expression, i)) continue;
    const ExpressionLevel& level = expression.levels[i];
    const size_t length = static_cast<size_t>(level.termLength);
    for (size_t at = 0; at + length <= textLength;) {
      const void* hit = memmem(messageText + at, textLength - at, level.term, length);
      if (hit == nullptr) break;
      const size_t start = static_cast<size_t>(static_cast<const uint8_t*>(hit) - messageText);
      memset(marks + start, 1, length);
      // Goes on one byte, not one term: "aa" in "aaa" hits at 0 and 1, marking three bytes.
      at = start + 1;
    }
  }
}

bool isHighlighted(int position) { return marks[position]; }

int16_t firstHighlightedLine() {
  for (int16_t line = 0; line < lineCount; line++) {
    const int start = lineStarts[line], length = lineLength(line);
    for (int n = 0; n < length; n++)
      if (marks[start + n]) return line;
  }
  return -1;
}
