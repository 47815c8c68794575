// Match highlighting: the marks of the message loaded last, in a fixed table beside messageText.
#include "viewer/highlight.h"

#include <cstring>

#include "search/highlights.h"
#include "search/record.h"
#include "viewer/lines.h"

// Keeps one flag for each byte of messageText, at the same offsets that lineStarts uses, so a
// match split by a wrap is coloured on both lines. The marks must be rebuilt after each load,
// before the opening line is chosen.
bool highlightMatches;

namespace {

bool marks[MESSAGE_TEXT_SIZE];

void markSpan(void*, size_t start, size_t end) { memset(marks + start, 1, end - start); }

}  // namespace

void markHighlights(const Expression& expression) {
  memset(marks, 0, sizeof marks);
  const size_t textLength = strnlen(reinterpret_cast<const char*>(messageText), MESSAGE_TEXT_SIZE);
  forEachShownMatch(expression, messageText, textLength, markSpan, nullptr);
}

bool isHighlighted(int position) { return marks[position]; }

int16_t firstHighlightedLine() {
  for (int16_t line = 0; line < lineCount; line++) {
    const int start = lineStarts[line], length = lineLength(line);
    // Marks on line ends or in the unshown remainder do not count.
    for (int n = 0; n < length; n++)
      if (marks[start + n]) return line;
  }
  return -1;
}
