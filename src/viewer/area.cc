// The message area and the viewer keys: six that scroll the text of the match shown and four that move
// between the matches.
#include "viewer/area.h"

#include "form/fields.h"
#include "screen/screen.h"
#include "search/record.h"
#include "viewer/highlight.h"
#include "viewer/lines.h"
#include "viewer/matchlist.h"

// Keeps a window of at most 16 display lines, topLine to bottomLine inclusive, over the line table
// of the loaded message. The scroll keys pick a new top and hand it to showFrom, which derives the
// bottom and redraws. The match keys go through gotoRecord, which blanks the area, loads the
// record and only then asks for its opening line, since that depends on the new line table and
// marks. Without a result the scroll keys leave the screen alone, while the match keys still blank
// it.
int16_t topLine;
int16_t bottomLine;

namespace {

constexpr int16_t FIRST_ROW = 6;
constexpr int16_t LAST_ROW = 21;
constexpr int16_t PAGE_STEP = 15;  // one line less than the area, so a page's last line starts the next

const char BLANKS_78[] = "                                                                              ";
static_assert(sizeof BLANKS_78 == MAX_LINE_CHARS + 1);

bool noResult() { return matchCount == -1; }

int16_t lastLine() { return static_cast<int16_t>(lineCount - 1); }

void showFrom(int16_t top) {
  topLine = top;
  // With 40 lines, top 30 gives bottom 39. A text without lines gives -1, below topLine, so the
  // drawing loop runs zero times.
  bottomLine = topLine + PAGE_STEP < lineCount ? static_cast<int16_t>(topLine + PAGE_STEP) : lastLine();
  drawMessageLines();
}

void drawHeaderFields() {
  for (int16_t field = FIELD_SUBJECT; field <= FIELD_TO; field++) drawField(field);
}

bool gotoRecord(int16_t record) {
  clearMessageArea();
  if (noResult()) {
    drawHeaderFields();
    return false;
  }
  currentRecord = record;
  showRecord();
  showFrom(openingTopLine());
  drawHeaderFields();
  return true;
}

}  // namespace

int16_t openingTopLine() {
  const int16_t first = highlightMatches ? firstHighlightedLine() : -1;
  return first <= PAGE_STEP ? 0 : static_cast<int16_t>((first - 1) / PAGE_STEP * PAGE_STEP);
}

void drawMessageLines() {
  int16_t row = FIRST_ROW;
  for (int16_t i = topLine; i <= bottomLine; i++, row++) {
    char line[MAX_LINE_CHARS + 1];
    const uint8_t* text = messageText + lineStarts[i];
    const int length = lineLength(i);
    int n = 0;
    for (; n < length; n++) line[n] = static_cast<char>(text[n]);
    for (; n < MAX_LINE_CHARS; n++) line[n] = ' ';
    line[MAX_LINE_CHARS] = '\0';
    // The whole padded row goes first, which wipes the previous text; the highlighted cells are
    // then drawn over it.
    putText(line, row, 1, PC_CYAN, PC_BLACK);
    if (!highlightMatches) continue;
    for (n = 0; n < length; n++)
      if (isHighlighted(lineStarts[i] + n))
        putChar(text[n], row, static_cast<int16_t>(1 + n), HIGHLIGHT_FOREGROUND, HIGHLIGHT_BACKGROUND);
  }
  for (; row <= LAST_ROW; row++) putText(BLANKS_78, row, 1, PC_CYAN, PC_BLACK);
}

void clearMessageArea() {
  for (int16_t field = FIELD_SUBJECT; field <= FIELD_TO; field++) {
    const FormField& f = fieldTable[field];
    for (int16_t i = 0; i < f.width; i++) f.buffer[i] = ' ';
    drawField(field);
  }
  for (int16_t row = FIRST_ROW; row <= LAST_ROW; row++) putText(BLANKS_78, row, 1, PC_CYAN, PC_BLACK);
}

void scrollToTop() {
  if (noResult()) return;
  showFrom(0);
}

void scrollBackLine() {
  if (noResult() || topLine == 0) return;
  showFrom(static_cast<int16_t>(topLine - 1));
}

void scrollBackPage() {
  if (noResult() || topLine == 0) return;
  showFrom(topLine > PAGE_STEP ? static_cast<int16_t>(topLine - PAGE_STEP) : 0);
}

void scrollToBottom() {
  if (noResult()) return;
  showFrom(lineCount > 16 ? static_cast<int16_t>(lineCount - 16) : 0);
}

void scrollForwardLine() {
  // At or past the last line, so that a text without lines cannot walk topLine out of the table.
  if (noResult() || topLine >= lastLine()) return;
  showFrom(static_cast<int16_t>(topLine + 1));
}

void scrollForwardPage() {
  if (noResult() || bottomLine == lastLine()) return;
  showFrom(topLine + PAGE_STEP < lineCount ? static_cast<int16_t>(topLine + PAGE_STEP) : lastLine());
}

// Without a result this passes -2, which is harmless because gotoRecord returns before it stores
// the index.
bool gotoLastRecord() { return gotoRecord(static_cast<int16_t>(matchCount - 1)); }

bool gotoNextRecord() {
  return gotoRecord(currentRecord + 1 > matchCount - 1 ? 0 : static_cast<int16_t>(currentRecord + 1));
}

bool gotoFirstRecord() { return gotoRecord(0); }

bool gotoPreviousRecord() {
  return gotoRecord(currentRecord - 1 < 0 ? static_cast<int16_t>(matchCount - 1) : static_cast<int16_t>(currentRecord - 1));
}
