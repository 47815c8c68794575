// The search of several message files side by side: each worker thread scans one file at a time, and
// the results are handed over on the calling thread in the order of the files. A result holds the
// offsets of the matches, never their texts (and, where asked for, the index of its file's threads),
// and workers run at most a few files ahead of the one being handed over, so that memory stays bounded
// however large the base.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "conferences.h"
#include "filters.h"
#include "search/expression.h"
#include "threads.h"

struct BaseSearch {
  const std::vector<Conference>* conferences;
  const Expression* expression;
  HeaderFilter filter;
  bool keepOffsets;  // false when only the number of matches is wanted
  bool firstOnly;    // a file's first match settles it
  int jobs;          // worker threads, at least 1
  bool index;        // the index of the threads of each file with a match
  bool thread;       // the matches' threads in place of the matches: needs index and keepOffsets
};

struct ConferenceResult {
  int fd = -1;           // the file, still open; -1 when it could not be opened
  int64_t matches = 0;   // at most MAX_MATCHES; with thread, the messages of their threads
  int64_t lastOffset = -1;
  bool cut = false;      // the scan ended at MAX_MATCHES matches
  int64_t undated = 0;   // messages passed over by a date filter for a date that does not parse
  std::vector<int64_t> offsets;
  ConferenceIndex index;  // built where a match asks for it
};

// Runs the search; deliver gets each file's result in turn, and closes its file.
void runBaseSearch(const BaseSearch& search, const std::function<void(size_t, ConferenceResult&)>& deliver);
