// The search of several message files side by side: each worker thread scans one file at a time and
// streams its matches, as header offsets, to the calling thread, which hands them on in the order of
// the files. A worker holds at most two batches of offsets, one it fills and one handed over: the
// worker of the file being handed on always runs, one ahead of it waits once both are full, and the
// workers take at most a few files ahead, so that memory stays bounded whatever the number of matches.
//
// A large file is searched in pieces (pieces.h) by its own worker and by the workers that find no
// whole file left to take: its own worker scans the pieces no other has taken, in order, and joins the
// results of the others' to its walk. The others' pieces hold their matches until then, and only a
// few pieces a worker are scanned ahead of the joins, so that memory stays bounded there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conferences.h"
#include "filters.h"
#include "pieces.h"
#include "search/expression.h"
#include "threads.h"

constexpr size_t MATCH_BATCH = 1024;  // the offsets a worker hands over at a time

struct BaseSearch {
  const std::vector<Conference>* conferences;
  const Expression* expression;
  HeaderFilter filter;
  bool keepOffsets;            // false when only the number of matches is wanted
  bool firstOnly;              // a file's first match settles it
  int jobs;                    // worker threads, at least 1; with 1, no file is searched in pieces
  bool index;                  // the index of the threads of each file with a match
  bool thread;                 // the matches' threads in place of the matches: needs index
  size_t batch = MATCH_BATCH;  // at least 1
  int64_t pieceSize = PIECE_SIZE;  // a multiple of BLOCK_SIZE
};

struct Options;
// The search of the conferences that the command line's options ask for (the output, -l, --thread,
// the header filters), on `jobs` workers: one rule for the base, a message file and a packet's
// conferences held whole.
BaseSearch baseSearchOf(const Options& options, const std::vector<Conference>* conferences,
                        const Expression* expression, const HeaderFilter& filter, int jobs);

struct ConferenceResult {
  int fd = -1;           // the file, still open; -1 when it could not be opened
  std::string problem;   // why it could not be opened
  int64_t matches = 0;   // with thread, the messages of their threads; told at the file's end
  int64_t undated = 0;   // messages passed over by a date filter for a date that does not parse; at the end
  ConferenceIndex index;  // where asked for, built at the file's first match, before it is handed on
};

// What the calling thread is handed, file after file in their order.
class SearchPrinter {
 public:
  // Each match of the file (with thread, each message of the matches' threads) in file order, when
  // offsets are kept.
  virtual void match(size_t file, const ConferenceResult& result, int64_t offset) = 0;
  // The end of the file, which is closed after.
  virtual void end(size_t file, const ConferenceResult& result) = 0;

 protected:
  ~SearchPrinter() = default;
};

// Runs the search, handing everything found to the printer on the calling thread.
void runBaseSearch(const BaseSearch& search, SearchPrinter& printer);
