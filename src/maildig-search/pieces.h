// A large message file searched in pieces side by side: where the pieces lie, the scan of a piece from
// a record start it can only guess, and the rule by which a piece's results join those of the walk
// before it, so that together they are those of one scan of the whole file.
//
// Records start where the walk along the block counts from the file's first byte puts them, and any
// block of text may look like a header: only the walk knows. A piece's worker guesses, starting at the
// first block of its range that has a header's structure (qwk/headerfields.h, isMessageHeader), or at
// the range's first block where none does, and scans from there by the ordinary rules, keeping the
// record starts it visits in a window at the range's start (visitWindow). The walk before it, which
// started at a true record start (the file's first byte, for the first piece), runs on past the end of
// its own range to the first record that starts at or after this range's start. Where that record is
// one the guessing scan visited, the two walks go on from a common record and agree from there: the
// piece's results from that record on are exact, and those before it are dropped. Otherwise (a huge
// record over the boundary, a true header that does not look like one, a guess whose count jumps past
// the true record) the piece is scanned again from that record, which is merely slower. A guess that
// starts inside a text mostly finds its way back soon: a text block read as a header has no count and
// is a header-only record, so such a walk moves a block at a time until it meets a true header.
#pragma once

#include <cstdint>
#include <vector>

#include "filters.h"
#include "search/expression.h"

struct ScanState;

constexpr int64_t PIECE_SIZE = 16 * 1024 * 1024;  // a piece's range, that of the last piece excepted
// A file is searched in pieces only from this many pieces on: below that, starting the workers and the
// guesses costs about what they gain.
constexpr int64_t MIN_PIECES = 4;
// The longest window of record starts that a guessing scan keeps: every record of ordinary length that
// crosses the range's start ends within it.
constexpr int64_t VISIT_WINDOW = 64 * 1024;

// The pieces of a file of size bytes, pieceSize (a multiple of BLOCK_SIZE) each: 1 where the file is
// too small to be worth splitting. The last piece takes the rest of the file, and what it grows by
// during the scan.
int pieceCount(int64_t size, int64_t pieceSize);
// Where the scan of piece k of count ends: before the first record that starts at or after this.
int64_t pieceStop(int k, int count, int64_t pieceSize);
// The bytes from a piece's start whose record starts its guessing scan keeps: a quarter of a piece, at
// least a block and at most VISIT_WINDOW.
int64_t visitWindow(int64_t pieceSize);

// What a piece's scan keeps of its matches, and how it takes them.
struct PieceScan {
  const Expression* expression;
  const HeaderFilter* filter;
  bool offsets;    // every match's offset, and not only their number
  bool firstOnly;  // the first match settles the file
};

// The matches a guessing scan cannot tell apart yet: those before the record where the walk before
// joins it are dropped.
struct EarlyMatch {
  int64_t offset;
  bool passed;  // by the header filter; else it failed it for a date that does not parse
};

struct PieceResult {
  int64_t start = 0;              // the guessed record start
  std::vector<int64_t> visited;   // the record starts in the window at the range's start
  int64_t next = -1;              // ScanSummary::next
  int64_t extent = 0;             // the bytes of the file the scan's records lie in
  std::vector<EarlyMatch> early;  // the matches before the end of the window
  std::vector<int64_t> later;     // the offsets of those after it that passed, where offsets are kept
  int64_t laterPassed = 0, laterUndated = 0;
};

// Scans piece k of count of the file from its guessed record start, on the calling thread, in its state. With
// firstOnly, the scan ends at its first match past the window, where no earlier one can be dropped.
PieceResult scanPiece(ScanState& state, int fd, const PieceScan& scan, int k, int count, int64_t pieceSize);

// Whether the piece's results hold from the record at `at` on: the first record at or after the piece's
// start, where the walk before reached it. They hold where the guessing scan visited that record and
// the file, now fileSize bytes, still holds what it read.
bool pieceJoins(const PieceResult& piece, int64_t at, int64_t fileSize);

// Where the exact matches of a joined piece go, in file order.
class PieceSink {
 public:
  // A match that passed the header filter; false ends the file's search.
  virtual bool match(int64_t offset) = 0;
  // As many matches at once, where offsets are not kept.
  virtual bool matches(int64_t count) = 0;
  // Matches that failed the filter for a date that does not parse.
  virtual void undated(int64_t count) = 0;

 protected:
  ~PieceSink() = default;
};

// Hands the piece's results from the record at `at` on to the sink (pieceJoins must hold); false when
// the sink ended the search.
bool joinPiece(const PieceResult& piece, int64_t at, PieceSink& sink);
