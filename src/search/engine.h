// The scan engine shared by the program's search and maildig-search: one sequential pass over a message
// file, mapped a window of a few MiB at a time (or read, where it cannot be mapped or its pages are
// small: search/filewindow.h), every text searched where it lies, the expression prepared once per scan
// and evaluated over the records a chunk holds.
//
// Scans may run on several threads at once, of one file or several: all the state of a scan (the plan,
// the chunk's records, the windows' room) is a ScanState that the caller owns (search/scanstate.h), one
// for each thread that scans, whose room is reserved at its first scan and kept for the next. A file cut
// short while it is scanned ends the scan where it now ends: the SIGBUS that a read of a page past its
// new end raises is caught on the scanning thread, and the scan reads the rest. The guard's handler is installed at
// the first scan and passes every other SIGBUS to the handler installed before it, so any handler of
// the program's own (the terminal's) must be in place before the first scan.
#pragma once

#include <cstdint>

#include "search/expression.h"
#include "search/record.h"

struct ScanState;

struct ScanMatch {
  int64_t offset;         // of the header block, from the start of the file
  const uint8_t* header;  // the header block; valid only during the call
};

// Called for each match in file order; returning false ends the scan.
using MatchSink = bool (*)(void* context, const ScanMatch& match);
// Called after each buffer's records, with the number of records read so far.
using ProgressSink = void (*)(void* context, int64_t recordsRead);

struct ScanSummary {
  int64_t records;  // records read
  bool stopped;     // the match sink ended the scan
  // Unless stopped: where the walk along the block counts goes on after the last record read, at or
  // after the range's stopAt (even where the file ends before it, by a count that reaches beyond its end
  // or a header cut short); -1 where the walk came to the end of the file before stopAt.
  int64_t next;
  int visitedCount;  // the offsets written to the range's visited
};

// Scans the file from its first byte, in the state, which no other scan may use meanwhile. A read error
// counts as the end of the file, and so does a state that cannot reserve the room of its windows (some
// 10 MiB of address space, never of memory). The sinks are called on the scanning thread; the header of
// a match is a copy, valid only during the call.
ScanSummary scanMessageFile(ScanState& state, int fd, const Expression& expression, MatchSink onMatch,
                            ProgressSink onProgress, void* context);

// A part of a file for a scan, so that the pieces of one file may be scanned side by side
// (maildig-search/pieces.h).
struct ScanRange {
  int64_t start = 0;           // the first record's header: a multiple of BLOCK_SIZE
  int64_t stopAt = INT64_MAX;  // the scan ends before the first record that starts at or after this
  // The offsets of the records read that start before visitLimit go to visited, in file order, as many
  // as room holds.
  int64_t visitLimit = 0;
  int64_t* visited = nullptr;
  int room = 0;
};

// Scans the records of the range by the same rules, walking the block counts from its start as if the
// file began there: a file cut short or grown during the scan is read as scanMessageFile reads it.
ScanSummary scanMessageRange(ScanState& state, int fd, const Expression& expression, const ScanRange& range,
                             MatchSink onMatch, ProgressSink onProgress, void* context);
