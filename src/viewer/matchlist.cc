// The match list and the scan that fills it.
#include "viewer/matchlist.h"

#include <unistd.h>

// Turns the matches that the scan reports into a list of header offsets that the viewer can index.
int64_t matchOffsets[MAX_MATCHES];
int16_t matchCount = -1;
int16_t currentRecord;
int messageFile = -1;
Expression searchExpression;
TermRules searchRules;
ScanState matchScan;

namespace {

bool recordMatch(void*, const ScanMatch& match) {
  // The count must leave -1 before it serves as an index.
  if (matchCount == -1) matchCount = 0;
  matchOffsets[matchCount++] = match.offset;
  // False ends the scan once the list is full.
  return matchCount < MAX_MATCHES;
}

}  // namespace

void scanForMatches(int fd, const Expression& expression, ProgressSink onProgress, void* context) {
  matchCount = -1;
  scanMessageFile(matchScan, fd, expression, recordMatch, onProgress, context);
}

void closeMessageFile() {
  if (messageFile >= 0) close(messageFile);
  messageFile = -1;
}
