// Message loading and the line table.
#include "viewer/lines.h"

#include "screen/screen.h"
#include "screen/status.h"
#include "search/record.h"
#include "viewer/highlight.h"
#include "viewer/matchlist.h"

int16_t lineStarts[LINE_TABLE_SIZE];
int16_t lineCount;

namespace {

// The width of the record counter printed last.
int counterWidth;

}  // namespace

void buildLineTable() {
  int breaks = 0, column = 0, p = 0;
  lineStarts[0] = 0;
  while (messageText[p] != '\0') {
    // The line-end test comes first, so a line of exactly 78 characters and its LINE_END make one break.
    if (messageText[p] == LINE_END || column == MAX_LINE_CHARS) {
      column = 0;
      breaks++;
      if (messageText[p] == LINE_END) {
        while (messageText[p] == LINE_END) p++;
      }
      lineStarts[breaks] = static_cast<int16_t>(p);
      // The table holds 999 breaks, since the remainder's start is stored too; a text with more lines
      // shows its first 999.
      if (messageText[p] == '\0' || breaks == LINE_TABLE_SIZE - 1) break;
    }
    column++;
    p++;
  }
  lineCount = static_cast<int16_t>(breaks);
}

int lineLength(int16_t line) {
  const uint8_t* text = messageText + lineStarts[line];
  int n = 0;
  while (n < MAX_LINE_CHARS && text[n] != LINE_END && text[n] != '\0') n++;
  return n;
}

int16_t showRecord() {
  readRecordAt(messageFile, matchOffsets[currentRecord]);
  buildLineTable();
  if (highlightMatches) markHighlights(searchExpression);
  setCursor(1, STATUS_ROW + 1);
  const int width = consolePrint("Record %4d of %4d", currentRecord + 1, matchCount);
  // A number of 10000 makes the counter a column wider than the others: blank what such a counter left,
  // so that no digit of it stays beside a narrower one. Counters of the same width cover each other.
  if (width < counterWidth) consolePrint("%*s", counterWidth - width, "");
  counterWidth = width;
  return STATUS_NONE;
}
