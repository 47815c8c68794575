// The scan of the chosen message file for the search field's expression, and the list of its matches.
#pragma once

#include <cstdint>

#include "search/expression.h"

constexpr int MAX_MATCHES = 10000;

extern int64_t matchOffsets[MAX_MATCHES];  // header offsets of the matches, ascending
extern int16_t matchCount;                 // -1: no result
extern int16_t currentRecord;              // the match the viewer shows
extern int messageFile;                    // the file of the last search that opened one, or -1
extern Expression searchExpression;        // the expression of the last scan, as the scan read it

// Trims the search field, opens messagePath (closing the file of the previous search), checks the
// parentheses and records every message whose text satisfies the expression; returns a status index.
// At most MAX_MATCHES matches are kept: the scan ends at the last one that fits.
int16_t runSearch();
// Closes the message file of the last search, if one is open.
void closeMessageFile();
