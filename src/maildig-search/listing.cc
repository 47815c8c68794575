// Writing the list, the printed messages and the highlights.
#include "listing.h"

#include <cstring>

#include "base/cp437.h"
#include "qwk/cp437text.h"
#include "qwk/headerfields.h"
#include "qwk/kludges.h"
#include "search/highlights.h"

namespace {

// Bold red; COLOR_OFF resets all attributes. These are the only escape bytes written raw, as
// message bytes go through appendUtf8.
const char COLOR_ON[] = "\x1b[1;31m";
const char COLOR_OFF[] = "\x1b[m";

void appendField(std::string& out, const uint8_t* header, HeaderField field) {
  appendUtf8(out, headerField(header, field));
}

// Callback of forEachShownMatch; end is exclusive and must not pass the size of the marks.
// Overlaps merge: spans 0-3 and 1-4 mark bytes 0 to 3, one run.
void markSpan(void* context, size_t start, size_t end) {
  std::vector<bool>& marks = *static_cast<std::vector<bool>*>(context);
  for (size_t i = start; i < end; i++) marks[i] = true;
}

}  // namespace

// Without a conference the two columns are missing, not empty, so a list line has five columns
// instead of seven.
void appendPlace(std::string& out, const MatchRecord& m) {
  if (m.conference == nullptr) return;
  appendUtf8(out, m.conference->boardName);
  out += '\t';
  appendUtf8(out, m.conference->name);
  out += '\t';
}

void appendListLine(std::string& out, const MatchRecord& m) {
  appendPlace(out, m);
  out += std::to_string(m.offset);
  out += '\t';
  appendField(out, m.header, HEADER_DATE);
  out += '\t';
  appendField(out, m.header, HEADER_TIME);
  out += '\t';
  appendField(out, m.header, HEADER_FROM);
  out += '\t';
  appendField(out, m.header, HEADER_SUBJECT);
  out += '\n';
}

void appendPrinted(std::string& out, const MatchRecord& m, const Expression* highlight, bool kludges) {
  if (m.conference != nullptr) {
    out += "Board: ";
    appendUtf8(out, m.conference->boardName);
    out += "\nConference: ";
    appendUtf8(out, m.conference->name);
    out += '\n';
  }
  out += "Date: ";
  appendField(out, m.header, HEADER_DATE);
  out += ' ';
  appendField(out, m.header, HEADER_TIME);
  out += "\nFrom: ";
  appendField(out, m.header, HEADER_FROM);
  out += "\nTo: ";
  appendField(out, m.header, HEADER_TO);
  out += "\nSubject: ";
  appendField(out, m.header, HEADER_SUBJECT);
  out += "\n\n";

  // The text must have been read: a null pointer would crash here. The length counts code page 437
  // bytes, one mark for each.
  const size_t length = strlen(reinterpret_cast<const char*>(m.text));
  std::vector<bool> marks;
  if (highlight != nullptr) {
    marks.assign(length, false);
    // The whole text is matched before it is split, so a term may span a line end or lie in a line
    // that is left out below.
    forEachShownMatch(*highlight, m.text, length, markSpan, &marks);
  }
  const std::vector<std::string_view> lines = textLines(m.text);
  const KludgeLines where = kludges ? KludgeLines{0, lines.size(), lines.size()} : findKludgeLines(lines);
  for (size_t l = where.start; l < where.tail; l++) {
    const std::string_view line = lines[l];
    // textLines returns views into m.text, so this difference is the line's index into marks;
    // copied lines would break it.
    const size_t start = static_cast<size_t>(reinterpret_cast<const uint8_t*>(line.data()) - m.text);
    // The colour is switched off before every line end, so that a term over two lines cannot colour
    // what follows it on the terminal.
    bool on = false;
    for (size_t i = 0; i < line.size(); i++) {
      // Empty marks mean no highlighting. A colour code is written only where the state changes,
      // so a run of marked bytes gets one pair.
      const bool marked = !marks.empty() && marks[start + i];
      if (marked != on) out += marked ? COLOR_ON : COLOR_OFF;
      on = marked;
      appendUtf8(out, line.substr(i, 1));
    }
    if (on) out += COLOR_OFF;
    out += '\n';
  }
}
