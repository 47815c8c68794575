// The scan engine shared by the program's search and maildig-search: one sequential pass over a message
// file in large reads into a fixed buffer, every text searched where it lies, the expression prepared
// once per scan and evaluated over all the records that the buffer holds.
#pragma once

#include <cstdint>

#include "search/expression.h"
#include "search/record.h"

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
};

// Scans the file from its first byte. A read error counts as the end of the file. Scans on different
// threads share no state that a scan writes.
ScanSummary scanMessageFile(int fd, const Expression& expression, MatchSink onMatch, ProgressSink onProgress,
                            void* context);

constexpr uint32_t MAX_SCAN_BUFFER = 256 * 1024;
// The smallest buffer: one record of the longest text that is read, 128 blocks with its header.
constexpr uint32_t MIN_SCAN_BUFFER = (MAX_TEXT_BLOCKS + 1) * BLOCK_SIZE;

// Makes later scans read in blocks of size bytes (MIN_SCAN_BUFFER to MAX_SCAN_BUFFER), so that tests
// reach the buffer's boundaries with small files.
void setScanBufferSize(uint32_t size);
