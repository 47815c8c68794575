// The rule by which every program reads a conference file: records one after the other from byte 0,
// each as long as its header's block count says (qwk/headerfields.h, readBlockCount), a header cut short
// by the end of the file ending the file. The import's reader of packets keeps a rule of its own.
#pragma once

#include <cstdint>

#include "qwk/headerfields.h"

constexpr int MESSAGE_TEXT_SIZE = 16384;  // 127 text blocks and the NUL that ends the text

// The blocks of a record after its header, by its block count.
struct RecordLayout {
  int32_t textBlocks;  // read into the text: at most MAX_TEXT_BLOCKS
  int64_t skipBlocks;  // belonging to the record beyond those, passed over unread
};

constexpr int32_t MAX_TEXT_BLOCKS = MESSAGE_TEXT_SIZE / BLOCK_SIZE - 1;  // 127, leaving room for the NUL

// The layout of a record by its block count (readBlockCount). A count below 1 (no digits included) is
// a header-only record, so the next record starts at the next block. A count above 128 has its first
// 127 text blocks read and searched and the rest passed over, so the next header is read where it
// really starts.
inline RecordLayout recordLayout(const uint8_t* header) {
  const int32_t count = readBlockCount(header);
  if (count < 1) return {0, 0};
  if (count - 1 <= MAX_TEXT_BLOCKS) return {count - 1, 0};
  return {MAX_TEXT_BLOCKS, static_cast<int64_t>(count) - 1 - MAX_TEXT_BLOCKS};
}

// The blocks a record takes in its file, its header's included.
inline int64_t recordBlocks(const uint8_t* header) {
  const RecordLayout layout = recordLayout(header);
  return 1 + layout.textBlocks + layout.skipBlocks;
}
