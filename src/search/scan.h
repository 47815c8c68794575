// The scan of a message file and the list of its matching messages.
#pragma once

#include <cstdint>

constexpr int MAX_MATCHES = 10000;

extern int64_t matchOffsets[MAX_MATCHES];  // header offsets of the matches, ascending
extern int16_t matchCount;                 // -1: no result
extern int16_t currentRecord;              // the match the viewer shows

// Scans the file at messagePath for messages whose text satisfies the expression in the search field;
// returns a status index.
int16_t runSearch();
// Closes the message file of the last search, if one is open.
void closeMessageFile();
