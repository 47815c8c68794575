// The message file scan.
#include "search/scan.h"

#include "screen/status.h"

// Here a search only resets matchCount to -1 and returns STATUS_NO_CONFERENCE.
int64_t matchOffsets[MAX_MATCHES];
int16_t matchCount = -1;
int16_t currentRecord;

int16_t runSearch() {
  matchCount = -1;
  return STATUS_NO_CONFERENCE;
}

void closeMessageFile() {}
