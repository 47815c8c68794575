// The program's list of matches, which the viewer pages through, and the scan of a message file that
// fills it from the search library's sink. The search of F10 around it (the search field, the message
// path, the spinner) is in app/runsearch.h.
#pragma once

#include <cstdint>

#include "search/engine.h"
#include "search/expression.h"
#include "search/scanstate.h"

constexpr int MAX_MATCHES = 10000;

extern int64_t matchOffsets[MAX_MATCHES];  // header offsets of the matches, ascending
extern int16_t matchCount;                 // -1: no result
extern int16_t currentRecord;              // the match the viewer shows
extern int messageFile;                    // the file of the last search that opened one, or -1
extern Expression searchExpression;        // the expression of the last scan, as the scan read it
extern TermRules searchRules;              // how every search's terms match, as the command line chose
extern ScanState matchScan;                // the state of the program's scans, on its one thread

// Empties the match list, then scans the message file fd from its first byte and lists the header
// offset of every message whose text satisfies the expression, in file order; matchCount stays -1 when
// none does. At most MAX_MATCHES are kept: the scan ends at the last one that fits. onProgress is the
// engine's progress sink, called with context.
void scanForMatches(int fd, const Expression& expression, ProgressSink onProgress, void* context);

// Closes the message file of the last search, if one is open.
void closeMessageFile();
