// Tests of a file searched in pieces: every piece scanned from its guessed record start and joined, in
// order, to the walk before it, against one scan of the whole file, in each way of keeping matches, on
// files made awkward at the pieces' boundaries, on random files, and on files cut short or grown
// between the pieces' scans.
#include "pieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/readat.h"
#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"
#include "search/engine.h"
#include "search/scanstate.h"

namespace {

constexpr int64_t PIECE = 32 * BLOCK_SIZE;  // of the awkward files
constexpr int64_t BLOCKS = PIECE / BLOCK_SIZE;

// The walk's state and that of the guessing scans, as a file's worker and the others hold theirs.
ScanState walkState, guessState;

// What a search gives, whole or in pieces.
struct Found final : PieceSink {
  bool offsets = true, firstOnly = false;
  std::vector<int64_t> kept;
  int64_t counted = 0;  // the matches without their offsets
  int64_t undatedCount = 0;

  bool match(int64_t offset) override {
    if (offsets) kept.push_back(offset);
    else counted++;
    return !firstOnly;
  }
  bool matches(int64_t count) override {
    counted += count;
    return count == 0 || !firstOnly;
  }
  void undated(int64_t count) override { undatedCount += count; }
};

struct Search {
  PieceScan scan;
  Found found;
};

// The search's sink for the scans that walk from a true record start, as maildig-search takes them.
bool collect(void* context, const ScanMatch& match) {
  Search& s = *static_cast<Search*>(context);
  const FilterResult filtered = filterHeader(*s.scan.filter, match.header);
  if (filtered == FILTER_UNDATED) s.found.undated(1);
  if (filtered != FILTER_PASS) return true;
  return s.found.match(match.offset);
}

std::vector<std::string> linesOf(const Found& f) {
  std::vector<std::string> lines;
  for (const int64_t offset : f.kept) lines.push_back("at " + std::to_string(offset));
  lines.push_back(std::to_string(f.kept.size() + static_cast<size_t>(f.counted)) + " matches, " +
                  std::to_string(f.undatedCount) + " undated");
  return lines;
}

Search searchOf(const PieceScan& scan) {
  Search s{scan, {}};
  s.found.offsets = scan.offsets;
  s.found.firstOnly = scan.firstOnly;
  return s;
}

std::vector<std::string> wholeScan(const std::string& name, const PieceScan& scan) {
  Search s = searchOf(scan);
  const int fd = open(name.c_str(), O_RDONLY);
  scanMessageFile(walkState, fd, *scan.expression, collect, nullptr, &s);
  close(fd);
  return linesOf(s.found);
}

// The pieces in order, each but the first scanned from its guess and joined, as a file's worker does
// when other workers scanned them all; `how` gets a letter for each piece: w for the first, which the
// walk scans, j for one joined, a for one scanned again from the walk's record, p for one the walk
// passed over. betweenScanAndJoin(k) runs after piece k's scan.
struct InPieces {
  std::vector<std::string> lines;
  std::string how;
};

InPieces searchInPieces(const std::string& name, const PieceScan& scan, int64_t pieceSize,
                        const std::function<void(int)>& betweenScanAndJoin = {}) {
  Search s = searchOf(scan);
  InPieces result;
  const int fd = open(name.c_str(), O_RDWR);
  const int count = pieceCount(fileSizeOf(fd), pieceSize);
  EXPECT_GT(count, 1) << name;
  const auto exactly = [&](int64_t at, int64_t stop) {
    const ScanSummary summary =
        scanMessageRange(walkState, fd, *scan.expression, {.start = at, .stopAt = stop}, collect, nullptr, &s);
    return summary.stopped ? -1 : summary.next;
  };
  int64_t at = 0;
  for (int k = 0; k < count && at >= 0; k++) {
    const int64_t stop = pieceStop(k, count, pieceSize);
    if (at >= stop) {
      result.how += 'p';
    } else if (k == 0) {
      result.how += 'w';
      at = exactly(at, stop);
    } else {
      const PieceResult piece = scanPiece(guessState, fd, scan, k, count, pieceSize);
      if (betweenScanAndJoin) betweenScanAndJoin(k);
      const bool joins = pieceJoins(piece, at, fileSizeOf(fd));
      result.how += joins ? 'j' : 'a';
      if (joins)
        at = joinPiece(piece, at, s.found) ? piece.next : -1;
      else
        at = exactly(at, stop);
    }
  }
  close(fd);
  result.lines = linesOf(s.found);
  return result;
}

TestMessage message(const std::string& text, int32_t number, const char* date = "01-02-94") {
  TestMessage m;
  m.text = text;
  m.number = number;
  m.date = date;
  return m;
}

// Records of two blocks after the file's bytes, to the given size: every third a match unless
// `matches` is false, every fifth of a date that does not parse, though it has a date's structure.
std::string fillerTo(std::string file, int64_t size, bool matches = true) {
  for (int32_t n = 1; static_cast<int64_t>(file.size()) < size; n++) {
    const bool match = matches && n % 3 == 0;
    const std::string text = match ? "a cat\xE3" + std::string(100, 'y') : "a dog and a filler line\xE3" + std::string(80, 'x');
    file += testRecord(message(text, n, n % 5 ? "03-04-94" : "13-45-94"));
  }
  return file;
}

// A record of `blocks` blocks in all, of the given count (its own by default), whose text is `text`
// padded with blanks; a count above 128 passes its last blocks over.
std::string sized(int64_t blocks, const std::string& text, const std::string& count = "") {
  TestMessage m = message(text, 77);
  m.countField = count.empty() ? std::to_string(blocks) : count;
  std::string r = testHeader(m) + text;
  r.resize(static_cast<size_t>(blocks * BLOCK_SIZE), ' ');
  return r;
}

// A text block with a header's structure: a copy of a header whose count is `count`.
std::string fakeHeader(int64_t count) {
  TestMessage m = message("", 999);
  m.countField = std::to_string(count);
  return testHeader(m);
}

// Filler up to `blocks` blocks before the boundary of piece 1.
std::string upTo(int64_t blocks) { return fillerTo("", (BLOCKS - blocks) * BLOCK_SIZE); }

const int64_t END = 8 * PIECE;  // the awkward files' size, but where they end otherwise

struct AwkwardCase {
  const char* name;
  std::string file;
  const char* how;
};

std::vector<AwkwardCase> awkwardCases() {
  const std::string before = upTo(4);  // the next record starts four blocks short of the boundary
  const auto headerOnly = [](const std::string& count) {
    std::string records;
    for (int i = 0; i < 5; i++) records += sized(1, "", count);
    return records;
  };
  return {
      {"records meet the boundaries", fillerTo("", END), "wjjjjjjj"},
      // The guess starts at the first header after the boundary, where the walk comes too.
      {"a record over the boundary", fillerTo(before + sized(9, "a cat over the boundary"), END), "wjjjjjjj"},
      // Read whole, over pieces 1 to 3; it ends past the window of piece 4, which is scanned again.
      {"the longest record read whole", fillerTo(before + sized(128, "a cat " + std::string(200, 'z')), END),
       "wpppajjj"},
      // Its first 127 text blocks are read, and the rest passed over, to block 198 in piece 6.
      {"a count above 128 that passes over the next pieces", fillerTo(before + sized(170, "a cat"), END), "wpppppjj"},
      // The text of a record of 102 blocks from block 28 on: records of 2 blocks from block 30 on, so
      // that piece 4's guess starts at one of them and walks to the true record after them.
      {"records in a text, in step with the walk",
       fillerTo(before + sized(2, "", "102") + fillerTo("", 100 * BLOCK_SIZE), END), "wpppjjjj"},
      // ... a block short of its end, where a header of 3 blocks takes the guess a block past it.
      {"records in a text, out of step",
       fillerTo(before + sized(2, "", "103") + fillerTo("", 100 * BLOCK_SIZE) + fakeHeader(3), END), "wpppajjj"},
      // A text block at the boundary that looks like a header of 40 blocks: the guess jumps over the
      // true records after it, to the next piece.
      {"a header in a text at the boundary, and a jump",
       fillerTo(before + sized(7, std::string(3 * BLOCK_SIZE, 'q') + fakeHeader(40) + "a cat\xE3"), END), "wajjjjjj"},
      // ... of 3 blocks, that end where the true record after it starts: the match of the text that the
      // guess took for a record is dropped.
      {"a header in a text at the boundary, in step",
       fillerTo(before + sized(7, std::string(3 * BLOCK_SIZE, 'q') + fakeHeader(3) + "a cat\xE3"), END), "wjjjjjjj"},
      // Header-only records over the boundary: of count 1, which look like headers; of no digits, which do
      // not, and the guess starts after them.
      {"header-only records at the boundary", fillerTo(before + headerOnly("1"), END), "wjjjjjjj"},
      {"header-only records of no count at the boundary", fillerTo(before + headerOnly("      "), END), "wajjjjjj"},
      // In the last piece: a count that points past the end, and a header cut short.
      {"a file that ends inside a record", fillerTo("", END) + sized(60, "a cat at the end").substr(0, 20 * BLOCK_SIZE),
       "wjjjjjjj"},
      {"a file that ends inside a header", fillerTo("", END) + sized(2, "a cat").substr(0, 100), "wjjjjjjj"},
      // The first matches past the window of piece 4: one of a date that does not parse before the first
      // that passes, and one after it, which a first match leaves uncounted.
      {"the first match late in a piece",
       fillerTo(fillerTo("", 4 * PIECE + 12 * BLOCK_SIZE, false) + testRecord(message("a cat", 1, "13-45-94")) +
                    testRecord(message("a cat", 2)) + testRecord(message("a cat", 3, "13-45-94")),
                END),
       "wjjjjjjj"},
      // A record from piece 2 on whose count points past the end, over the last piece: the walk goes on
      // past the end, where nothing is found again.
      {"a file that ends inside a record over pieces",
       fillerTo("", 3 * PIECE - 2 * BLOCK_SIZE) + sized(320, "a cat").substr(0, 4 * PIECE), "wjjppa"},
  };
}

// The ways of keeping matches that maildig-search has.
struct Mode {
  const char* name;
  bool offsets, firstOnly, dated;
};
const Mode MODES[] = {
    {"offsets", true, false, false},       {"counts", false, false, false},
    {"first only", false, true, false},    {"offsets, dated", true, false, true},
    {"counts, dated", false, false, true}, {"first only, dated", false, true, true},
};

const HeaderFilter NO_FILTER{"", "", "", 0, 0};
const HeaderFilter DATED{"", "", "", 19940101, 0};

PieceScan scanOf(const Expression& e, const Mode& mode) {
  return {&e, mode.dated ? &DATED : &NO_FILTER, mode.offsets, mode.firstOnly};
}

TEST(PiecesTest, AwkwardBoundariesGiveTheWholeScan) {
  TestDirectory directory;
  Expression e;
  prepareExpression("cat", &e);
  for (const AwkwardCase& c : awkwardCases()) {
    writeTestFile("file", c.file);
    for (const Mode& mode : MODES) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
      const PieceScan scan = scanOf(e, mode);
      const InPieces pieces = searchInPieces("file", scan, PIECE);
      EXPECT_EQ(pieces.lines, wholeScan("file", scan));
      // A first match settles the search in the first piece.
      if (!mode.firstOnly) {
        EXPECT_EQ(pieces.how, c.how);
      }
    }
  }
}

// Random records, and pieces of sizes that meet every kind of boundary.
TEST(PiecesTest, RandomFilesGiveTheWholeScan) {
  TestDirectory directory;
  std::mt19937 random(1994);
  const char* const expressions[] = {"cat", "cat&dog|the", "!dog", ""};
  for (int round = 0; round < 12; round++) {
    writeTestFile("random", randomTestFile(random, 200 * 1024));
    const int64_t pieceSize = static_cast<int64_t>(1 + random() % 80) * BLOCK_SIZE;
    for (const char* expression : expressions) {
      Expression e;
      prepareExpression(expression, &e);
      for (const Mode& mode : MODES) {
        const PieceScan scan = scanOf(e, mode);
        EXPECT_EQ(searchInPieces("random", scan, pieceSize).lines, wholeScan("random", scan))
            << "round " << round << ", pieces of " << pieceSize << ", \"" << expression << "\", " << mode.name;
      }
    }
  }
}

// A file cut short in a piece after its scan: the join finds that the file no longer holds what it
// read, and the walk reads the rest as the file now is. A file that grows before its last piece is
// scanned: the last piece takes what it grew by.
TEST(PiecesTest, AFileCutShortOrGrownBetweenThePiecesScansIsReadAsItNowIs) {
  TestDirectory directory;
  Expression e;
  prepareExpression("cat", &e);
  const std::string file = fillerTo("", END);
  const off_t cut = 2 * PIECE + 7 * BLOCK_SIZE + 50;
  for (const Mode& mode : MODES) {
    SCOPED_TRACE(mode.name);
    const PieceScan scan = scanOf(e, mode);
    writeTestFile("cut", file.substr(0, static_cast<size_t>(cut)));
    const std::vector<std::string> cutExpected = wholeScan("cut", scan);
    writeTestFile("cut", file);
    // After piece 2's scan, within it.
    const InPieces cutPieces = searchInPieces("cut", scan, PIECE, [&](int k) {
      if (k == 2) {
        EXPECT_EQ(truncate("cut", cut), 0);
      }
    });
    EXPECT_EQ(cutPieces.lines, cutExpected);
    if (!mode.firstOnly) {
      EXPECT_EQ(cutPieces.how, "wja");
    }

    const std::string grown = fillerTo(file, END + 3 * PIECE);
    writeTestFile("grown", grown);
    const std::vector<std::string> grownExpected = wholeScan("grown", scan);
    writeTestFile("grown", file);
    // Before the last piece's scan.
    const InPieces grownPieces = searchInPieces("grown", scan, PIECE, [&](int k) {
      if (k == 6) std::ofstream("grown", std::ios::binary | std::ios::app) << grown.substr(file.size());
    });
    EXPECT_EQ(grownPieces.lines, grownExpected);
    if (!mode.firstOnly) {
      EXPECT_EQ(grownPieces.how, "wjjjjjjj");
    }
  }
}

}  // namespace
