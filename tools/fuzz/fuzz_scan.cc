// Fuzzes the message scan behind F10 together with record loading, the line table and the viewer keys:
// any bytes as a message file. The matches must be those of the plain reading of the record rules;
// each match shown again must hold the same text, also after the file has been cut short under it.
//
// Input: a shape byte, a buffer byte (chooseScanBuffer), the expression, a NUL, then the message
// file. Shape bit 6 puts 2016 to 2047
// header-only records (bits 0-4 choose) before the file, so that its records straddle the end of the
// scan's first buffer; bit 5 puts 10240 of them after it, so that a long record's skipped blocks can
// end in a later buffer and an expression that holds for an empty text fills the match list; bit 7
// cuts the file to half its length before the matches are shown.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/runsearch.h"
#include "config/config.h"
#include "form/fields.h"
#include "fuzzfile.h"
#include "plainrules.h"
#include "qwk/testsupport/testrecords.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "search/record.h"
#include "viewer/area.h"
#include "viewer/lines.h"
#include "viewer/matchlist.h"

namespace {

constexpr int FIRST_ROW = 6;

// The line table must stay inside its table and the text, each line start after the one before.
void checkLineTable() {
  FUZZ_CHECK(lineCount >= 0 && lineCount < LINE_TABLE_SIZE);
  FUZZ_CHECK(lineStarts[0] == 0);
  for (int i = 1; i <= lineCount; i++) {
    FUZZ_CHECK(lineStarts[i] > lineStarts[i - 1]);
    FUZZ_CHECK(lineStarts[i] < MESSAGE_TEXT_SIZE);
  }
}

// The message area shows the lines topLine to bottomLine from row 6 on and blanks below them.
void checkArea() {
  FUZZ_CHECK(topLine >= 0 && bottomLine <= lineCount - 1 && bottomLine - topLine <= 15);
  int16_t row = FIRST_ROW;
  for (int16_t i = topLine; i <= bottomLine; i++, row++) {
    const uint8_t* line = messageText + lineStarts[i];
    int n = 0;
    while (n < MAX_LINE_CHARS && line[n] != LINE_END && line[n] != '\0') n++;
    for (int16_t c = 0; c < MAX_LINE_CHARS; c++) FUZZ_CHECK(cellChar(row, c + 1) == (c < n ? line[c] : ' '));
  }
  for (; row <= 21; row++)
    for (int16_t c = 1; c <= MAX_LINE_CHARS; c++) FUZZ_CHECK(cellChar(row, c) == ' ');
}

// The match at currentRecord is shown as the file now holds it, and every scrolling key keeps the
// message area within the line table.
void checkShown(const std::string& file) {
  const PlainRecord expected = plainRead(file, matchOffsets[currentRecord]);
  FUZZ_CHECK(memcmp(messageHeader.bytes, expected.header.data(), BLOCK_SIZE) == 0);
  FUZZ_CHECK(memcmp(messageText, expected.text.data(), expected.text.size()) == 0);
  FUZZ_CHECK(messageText[expected.text.size()] == '\0');
  checkLineTable();
  checkArea();
  for (void (*key)() : {scrollToBottom, scrollForwardLine, scrollForwardLine, scrollBackPage, scrollForwardPage,
                        scrollBackLine, scrollToTop, scrollForwardPage}) {
    key();
    checkArea();
  }
}

// The four match keys, each checked against the match it must choose.
void walkMatches(const std::string& file, int64_t bodyStart, int64_t bodyEnd) {
  FUZZ_CHECK(gotoFirstRecord() && currentRecord == 0);
  checkShown(file);
  FUZZ_CHECK(gotoPreviousRecord() && currentRecord == matchCount - 1);
  checkShown(file);
  FUZZ_CHECK(gotoNextRecord() && currentRecord == 0);
  FUZZ_CHECK(gotoLastRecord() && currentRecord == matchCount - 1);
  checkShown(file);
  // A few matches of the fuzzed bytes past the padding, each reached from the one before.
  for (int16_t r = 1, shown = 0; r < matchCount - 1 && shown < 8; r++) {
    if (matchOffsets[r] < bodyStart || matchOffsets[r] >= bodyEnd) continue;
    currentRecord = static_cast<int16_t>(r - 1);
    FUZZ_CHECK(gotoNextRecord() && currentRecord == r);
    checkShown(file);
    shown++;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t shape = data[0];
  chooseScanBuffer(matchScan, data[1]);
  const SplitInput input = splitFuzzInput(data + 2, size - 2);
  std::string file;
  const std::string padding = testRecord({.text = ""});  // a header-only record
  if (shape & 0x40)
    for (int i = 0; i < 2047 - (shape & 0x1F); i++) file += padding;
  const int64_t bodyStart = static_cast<int64_t>(file.size());
  file.append(reinterpret_cast<const char*>(input.rest), input.restSize);
  const int64_t bodyEnd = static_cast<int64_t>(file.size());
  if (shape & 0x20)
    for (int i = 0; i < 10240; i++) file += padding;
  const int fd = memoryFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());

  memset(searchBuffer, ' ', SEARCH_WIDTH);
  memcpy(searchBuffer, input.expression.data(), input.expression.size());
  snprintf(messagePath, sizeof messagePath, "/proc/self/fd/%d", fd);
  const int16_t status = runSearch();

  std::string trimmed = input.expression;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (plainBalance(trimmed) != 0) {
    FUZZ_CHECK(status == STATUS_PAREN_MISMATCH && matchCount == -1);
  } else {
    const std::vector<int64_t> expected = plainScan(file, trimmed, MAX_MATCHES);
    FUZZ_CHECK(status == (expected.empty() ? STATUS_NO_MESSAGES : STATUS_NONE));
    FUZZ_CHECK(matchCount == (expected.empty() ? -1 : static_cast<int16_t>(expected.size())));
    for (size_t i = 0; i < expected.size(); i++) FUZZ_CHECK(matchOffsets[i] == expected[i]);
  }

  if (matchCount > 0) {
    if (shape & 0x80) {
      file.resize(file.size() / 2);
      FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(file.size())) == 0);
    }
    walkMatches(file, bodyStart, bodyEnd);
  } else {
    // Without a result the match keys show nothing and report so.
    FUZZ_CHECK(!gotoFirstRecord() && !gotoNextRecord() && !gotoPreviousRecord() && !gotoLastRecord());
  }
  closeMessageFile();
  close(fd);
  return 0;
}
