// The scan's walk along the records' block counts through a buffer that starts at a header: where each
// record of the buffer starts and where its text ends. Each record's place waits for the count read
// before it, so the literal searches carry the walk along, a step at a time while they pass the text
// after it: the count is then read from the first-level cache, and the wait overlaps the search.
#pragma once

#include <cstdint>

#include "search/record.h"

struct RecordWalk {
  const uint8_t* buffer;
  uint32_t length;    // of the buffer
  uint32_t limit;     // a step reads a header that ends at or before this
  uint32_t position;  // where the next header starts
  int count;          // the records walked
  uint32_t* start;    // by record: its header's place in the buffer
  uint32_t* textEnd;  // by record: after its text blocks, as far as its count says
  int64_t reach;      // once a record's blocks reach past the buffer: where they end, from its start; else -1

  bool canStep() const { return position + BLOCK_SIZE <= limit; }
  // Lets the steps read the headers that end at or before to, unless the walk has stopped.
  void allow(uint32_t to) {
    if (reach < 0) limit = to;
  }

  // One record further. The walk stops at a record whose blocks reach past the buffer: its limit
  // becomes 0, and the caller decides where that record ends.
  void step() {
    const RecordLayout layout = recordLayout(buffer + position);
    const uint32_t textBytes = static_cast<uint32_t>(layout.textBlocks) * BLOCK_SIZE;
    const int64_t next = static_cast<int64_t>(position) + BLOCK_SIZE + textBytes + layout.skipBlocks * BLOCK_SIZE;
    start[count] = position;
    textEnd[count++] = position + BLOCK_SIZE + textBytes;
    if (next > length) {
      reach = next;
      limit = 0;
      return;
    }
    position = static_cast<uint32_t>(next);
  }

  // Every step to the given limit, unless the walk has stopped.
  void walkTo(uint32_t to) {
    allow(to);
    while (canStep()) step();
  }
};
