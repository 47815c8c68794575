// The state of one scan, which its caller owns and keeps from one scan to the next: the plan, the
// records of the chunk being matched, the place in the file, and the views of the file. Each worker
// that scans side by side with others holds one; a scan allocates nothing, and every value here stays
// valid where the SIGBUS guard leaves a chunk half done (search/busguard.h).
#pragma once

#include <cstdint>

#include "search/engine.h"
#include "search/filewindow.h"
#include "search/plan.h"
#include "search/record.h"

// The smallest chunk: one record of the longest text that is read, 128 blocks with its header.
constexpr uint32_t MIN_SCAN_BUFFER = (MAX_TEXT_BLOCKS + 1) * BLOCK_SIZE;
constexpr int MAX_CHUNK_RECORDS = MAX_SCAN_BUFFER / BLOCK_SIZE;

// The records parsed out of the buffer, by their positions in it. Where the first batch's absence
// settles a record (the plan's usual case), only the records where a term was found have an outcome of
// their own, and every other record has the first batch's untouched outcome; otherwise (dense) every
// record has its own.
struct ScanChunk {
  int count;
  uint32_t start[MAX_CHUNK_RECORDS];    // the header block
  uint32_t textEnd[MAX_CHUNK_RECORDS];  // after the last text block read in full
  uint8_t outcome[MAX_CHUNK_RECORDS];
  uint32_t found[MAX_CHUNK_RECORDS];    // the terms found in the text
  int touchedCount;
  int16_t touched[MAX_CHUNK_RECORDS];   // the records where a term was found, in the order found
  int16_t pending[MAX_CHUNK_RECORDS];   // the records still open, in buffer order
  int matchCount;
  int16_t matches[MAX_CHUNK_RECORDS];   // the records that match, in buffer order
};

// The first batch's occurrences in the whole buffer, found before its records are parsed: the search
// draws the freshly read bytes through the cache, where the parse then finds the headers. All those
// that begin before limit, in buffer order.
constexpr int MAX_EARLY = 256;
struct EarlyOccurrences {
  int count;
  int next;  // the first one not yet passed
  uint32_t limit;
  uint32_t at[MAX_EARLY];
  uint32_t which[MAX_EARLY];
};

// A scan under way, kept where a SIGBUS that cuts a chunk short leaves it intact.
struct ScanProgress {
  MatchSink onMatch;
  void* context;
  FileView view;
  int64_t offset;    // of the chunk: the header of its first record
  int64_t stopAt;    // the scan ends before the first record that starts here or after
  int64_t reported;  // the matches before this offset were handed to onMatch
  int64_t next;      // where the next chunk starts; -1: the scan is over
  int uncheckedChunks;  // read since the file's size was last compared with them
  bool checked;      // the file's size was compared with this chunk
  bool stopped;      // onMatch ended the scan
  bool cutShort;     // the file no longer holds all of the chunk
};

struct ScanState {
  // The sizes of the chunks (MIN_SCAN_BUFFER to MAX_SCAN_BUFFER) and of the mapped windows (at most
  // MAX_SCAN_WINDOW, at least a chunk and a page; 0 reads the file, as a scan does where a file cannot
  // be mapped). Only tests choose others, to reach the chunks' and windows' boundaries with small files.
  uint32_t chunkSize = MAX_SCAN_BUFFER;
  uint32_t windowSize = MAX_SCAN_WINDOW;
  // Whether a window whose pages are small is read rather than mapped (search/filewindow.h): the
  // cheaper on one worker and a few, not on many; tests of the mapped windows turn it off.
  bool readSmallPages = true;

  SearchPlan plan;
  ScanChunk chunk;
  EarlyOccurrences early;
  ScanProgress progress;
  const uint8_t* buffer;  // the chunk's bytes
  // A match's header, copied out of the file's pages for onMatch.
  uint8_t matchHeader[BLOCK_SIZE];
  FileViews views;
};
