// The pieces of a large file, the guessing scan of one, and the join of its results to the walk before.
#include "pieces.h"

#include <algorithm>

#include "base/readat.h"
#include "qwk/headerfields.h"
#include "search/engine.h"

namespace {

// The first block of [begin, limit) that has a header's structure, limit within the window; else begin,
// from where a walk through text comes to the next header a header-only block at a time.
int64_t guessRecordStart(int fd, int64_t begin, int64_t limit) {
  uint8_t window[VISIT_WINDOW];
  const size_t length = readAt(fd, window, static_cast<size_t>(limit - begin), begin);
  for (size_t at = 0; at + BLOCK_SIZE <= length; at += BLOCK_SIZE)
    if (isMessageHeader(window + at)) return begin + static_cast<int64_t>(at);
  return begin;
}

struct Collector {
  const PieceScan& scan;
  int64_t windowEnd;
  PieceResult& result;
};

bool collectPiece(void* context, const ScanMatch& match) {
  Collector& c = *static_cast<Collector*>(context);
  const FilterResult filtered = filterHeader(*c.scan.filter, match.header);
  if (filtered == FILTER_FAIL) return true;
  const bool passed = filtered == FILTER_PASS;
  if (match.offset < c.windowEnd) {
    c.result.early.push_back({match.offset, passed});
    return true;
  }
  if (!passed) {
    c.result.laterUndated++;
    return true;
  }
  c.result.laterPassed++;
  if (c.scan.offsets) c.result.later.push_back(match.offset);
  return !c.scan.firstOnly;
}

}  // namespace

int pieceCount(int64_t size, int64_t pieceSize) {
  const int64_t count = size / pieceSize;
  return count >= MIN_PIECES ? static_cast<int>(count) : 1;
}

int64_t pieceStop(int k, int count, int64_t pieceSize) { return k + 1 < count ? (k + 1) * pieceSize : INT64_MAX; }

int64_t visitWindow(int64_t pieceSize) {
  return std::clamp<int64_t>(pieceSize / 4 / BLOCK_SIZE * BLOCK_SIZE, BLOCK_SIZE, VISIT_WINDOW);
}

PieceResult scanPiece(ScanState& state, int fd, const PieceScan& scan, int k, int count, int64_t pieceSize) {
  PieceResult result;
  const int64_t begin = k * pieceSize, stopAt = pieceStop(k, count, pieceSize);
  const int64_t windowEnd = begin + visitWindow(pieceSize);
  result.start = guessRecordStart(fd, begin, std::min(windowEnd, stopAt));
  result.visited.resize(static_cast<size_t>(visitWindow(pieceSize) / BLOCK_SIZE));
  const ScanRange range{result.start, stopAt, windowEnd, result.visited.data(),
                        static_cast<int>(result.visited.size())};
  Collector collector{scan, windowEnd, result};
  const ScanSummary summary = scanMessageRange(state, fd, *scan.expression, range, collectPiece, nullptr, &collector);
  result.visited.resize(static_cast<size_t>(summary.visitedCount));
  result.next = summary.next;
  // Read after the scan: a file cut short under it ended the scan, and no later cut reaches below this.
  const int64_t size = fileSizeOf(fd);
  result.extent = summary.next >= 0 && summary.next < size ? summary.next : size;
  return result;
}

bool pieceJoins(const PieceResult& piece, int64_t at, int64_t fileSize) {
  return fileSize >= piece.extent && std::binary_search(piece.visited.begin(), piece.visited.end(), at);
}

bool joinPiece(const PieceResult& piece, int64_t at, PieceSink& sink) {
  for (const EarlyMatch& m : piece.early) {
    if (m.offset < at) continue;
    if (!m.passed) sink.undated(1);
    else if (!sink.match(m.offset)) return false;
  }
  // With firstOnly the scan ended at its first later match: every later undated one came before it.
  sink.undated(piece.laterUndated);
  // Where offsets are kept, later holds every one.
  if (piece.later.size() == static_cast<size_t>(piece.laterPassed)) {
    for (const int64_t offset : piece.later)
      if (!sink.match(offset)) return false;
    return true;
  }
  return sink.matches(piece.laterPassed);
}
