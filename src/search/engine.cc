// The scan engine. The file's bytes are taken a chunk at a time, a chunk small enough to stay in the
// processor's cache, from mapped windows of the file (or reads); records are parsed out of the chunk,
// and the terms are then searched in batches, each batch in one pass over the runs of adjacent records
// that are still undecided. A record leaves the search as soon as the terms found so far settle its
// outcome, so a term that cannot change the outcome is not looked for in it. All the state of a scan
// is the calling thread's own.
#include "search/engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "search/busguard.h"
#include "search/filewindow.h"
#include "search/literal.h"

namespace {

constexpr int MAX_CHUNK_RECORDS = MAX_SCAN_BUFFER / BLOCK_SIZE;
constexpr int MAX_TERMS = (MAX_EXPRESSION + 1) / 2;  // the non-empty terms stand between operators
static_assert(MAX_TERMS <= 32, "the terms of a record are the bits of a 32-bit word");
// Below this many terms of common fingerprints, a pass per term is faster than a set search.
constexpr int MIN_COMMON_SET = 4;

thread_local uint32_t scanBufferSize = MAX_SCAN_BUFFER;
thread_local uint32_t scanWindowSize = MAX_SCAN_WINDOW;
// The chunk being scanned.
thread_local const uint8_t* scanBuffer;

// A record's outcome, as far as the terms known so far tell it.
enum Outcome : uint8_t { OUTCOME_NO, OUTCOME_YES, OUTCOME_OPEN };

// Terms searched together in one pass.
struct Batch {
  LiteralSet set;
  uint32_t terms;               // the plan's terms, as bits
  int8_t term[MAX_LITERAL_SET]; // the plan's term of each literal of the set
};

// The expression prepared for a scan: its levels, its distinct terms and the batches that find them.
struct SearchPlan {
  int16_t levelCount;
  int8_t levelTerm[MAX_LEVELS];  // -1: the empty term
  bool negateLast;
  // Levels as bits: those of each term, of the empty term, and those ended by "|" and by "&".
  uint64_t termLevels[MAX_TERMS];
  uint64_t emptyLevels, orLevels, andLevels;
  int termCount;
  Literal terms[MAX_TERMS];
  int batchCount;
  Batch batches[MAX_TERMS];
  Outcome fixed;  // the outcome of every record before any term is searched
  bool ignoreCase;
};
thread_local SearchPlan plan;

// The records parsed out of the buffer, by their positions in it.
struct Chunk {
  int count;
  uint32_t start[MAX_CHUNK_RECORDS];    // the header block
  uint32_t textEnd[MAX_CHUNK_RECORDS];  // after the last text block read in full
  uint8_t outcome[MAX_CHUNK_RECORDS];
  uint32_t found[MAX_CHUNK_RECORDS];    // the terms found in the text
  int16_t pending[MAX_CHUNK_RECORDS];   // the records still open, in buffer order
};
thread_local Chunk chunk;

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
thread_local EarlyOccurrences early;

// The levels whose terms are among the given ones, the levels of the empty term included.
uint64_t levelsOf(uint32_t terms) {
  uint64_t levels = plan.emptyLevels;
  for (; terms != 0; terms &= terms - 1) levels |= plan.termLevels[__builtin_ctz(terms)];
  return levels;
}

// The evaluation rules, walked from the first level, with the levels of the terms found (hits) and of
// the terms searched, found or not. A searched level ends the walk when it is a miss before "&" or a
// hit before "|", the last level always; an unsearched level may end it, which makes its decision one
// possibility among others.
Outcome outcomeOf(uint64_t hits, uint64_t searched) {
  const uint64_t last = 1ull << (plan.levelCount - 1);
  const uint64_t stops = (searched & ((plan.orLevels & hits) | (plan.andLevels & ~hits))) | last;
  const uint64_t stop = stops & -stops;
  const uint64_t open = ~searched & (stop - 1);
  bool canYes = (open & plan.orLevels) != 0, canNo = (open & plan.andLevels) != 0;
  if (stop == last) {
    if ((searched & last) == 0) return OUTCOME_OPEN;
    (((hits & last) != 0) != plan.negateLast ? canYes : canNo) = true;
  } else {
    ((stop & plan.orLevels) != 0 ? canYes : canNo) = true;
  }
  if (canYes && canNo) return OUTCOME_OPEN;
  return canYes ? OUTCOME_YES : OUTCOME_NO;
}

int termIndex(const ExpressionLevel& level) {
  for (int t = 0; t < plan.termCount; t++) {
    const Literal& term = plan.terms[t];
    if (term.length == level.termLength && memcmp(term.bytes, level.term, term.length) == 0) return t;
  }
  prepareLiteral(level.term, level.termLength, plan.ignoreCase, &plan.terms[plan.termCount]);
  plan.termLevels[plan.termCount] = 0;
  return plan.termCount++;
}

// Distinct terms, then batches: the terms of rare fingerprints together, and those of common ones
// together, as many as one set search takes and no further than the next "&", each kind in the order
// of the levels that first name the terms. The rare kind is searched first: its pass is the cheapest,
// and the records it settles are not searched for the common terms at all.
void preparePlan(const Expression& e) {
  plan.ignoreCase = e.ignoreCase;
  plan.levelCount = e.levelCount;
  plan.negateLast = e.negateLast;
  plan.termCount = 0;
  plan.emptyLevels = plan.orLevels = plan.andLevels = 0;
  for (int l = 0; l < e.levelCount; l++) {
    const ExpressionLevel& level = e.levels[l];
    const uint64_t bit = 1ull << l;
    const int t = level.termLength == 0 ? -1 : termIndex(level);
    plan.levelTerm[l] = static_cast<int8_t>(t);
    if (t < 0) plan.emptyLevels |= bit;
    else plan.termLevels[t] |= bit;
    if (level.ending == '|') plan.orLevels |= bit;
    if (level.ending == '&') plan.andLevels |= bit;
  }
  int common = 0;
  for (int t = 0; t < plan.termCount; t++) common += plan.terms[t].common;
  plan.batchCount = 0;
  for (int kind = 0; kind < 2; kind++) {
    const int capacity = kind == 1 && common < MIN_COMMON_SET ? 1 : literalSetCapacity();
    int size = capacity;  // of the batch that takes the next term
    uint32_t assigned = 0;
    for (int l = 0; l < e.levelCount; l++) {
      const int t = plan.levelTerm[l];
      if (t >= 0 && plan.terms[t].common == (kind == 1) && (assigned >> t & 1) == 0) {
        assigned |= 1u << t;
        if (size == capacity) {
          plan.batches[plan.batchCount++].terms = 0;
          size = 0;
        }
        Batch& batch = plan.batches[plan.batchCount - 1];
        batch.term[size++] = static_cast<int8_t>(t);
        batch.terms |= 1u << t;
        batch.set.count = size;
      }
      // The terms after an "&" matter only in the records that hold what stands before it, which the
      // batches so far find: they go into a batch of their own, searched in those records alone.
      if (e.levels[l].ending == '&' && size > 0) size = capacity;
    }
  }
  for (int b = 0; b < plan.batchCount; b++) {
    Batch& batch = plan.batches[b];
    const Literal* literals[MAX_LITERAL_SET];
    for (int i = 0; i < batch.set.count; i++) literals[i] = &plan.terms[batch.term[i]];
    prepareLiteralSet(literals, batch.set.count, &batch.set);
  }
  plan.fixed = outcomeOf(plan.emptyLevels, plan.emptyLevels);
}

uint32_t textStart(int record) { return chunk.start[record] + BLOCK_SIZE; }

// Where a record's bytes end in the buffer: at the next record, or after its text for the last one.
uint32_t regionEnd(int record) { return record + 1 < chunk.count ? chunk.start[record + 1] : chunk.textEnd[record]; }

void searchEarly(uint32_t length) {
  early.count = early.next = 0;
  early.limit = length;
  if (plan.fixed != OUTCOME_OPEN) return;
  for (uint32_t position = 0; position < length;) {
    if (early.count == MAX_EARLY) {
      early.limit = position;
      return;
    }
    uint32_t which;
    const uint8_t* found = findAnyLiteral(plan.batches[0].set, scanBuffer + position, length - position, &which);
    if (found == nullptr) return;
    const uint32_t at = static_cast<uint32_t>(found - scanBuffer);
    early.at[early.count] = at;
    early.which[early.count++] = which;
    position = at + 1;
  }
}

// The first occurrence of one of the batch's terms in buffer[position, end), from the early ones before
// their limit. Those hold the answer there: when the list is full, its last stands just before the
// limit. An early occurrence may run past end, where a search that stops at end would not find it: the
// caller's test against the end of the text tells it.
const uint8_t* nextOccurrence(const Batch& batch, uint32_t position, uint32_t end, bool useEarly, uint32_t* which) {
  if (!useEarly || position >= early.limit) return findAnyLiteral(batch.set, scanBuffer + position, end - position, which);
  while (early.next < early.count && early.at[early.next] < position) early.next++;
  if (early.next == early.count || early.at[early.next] >= end) return nullptr;
  *which = early.which[early.next];
  return scanBuffer + early.at[early.next];
}

// Searches the batch's terms in the texts of the pending records from pending[first] to pending[last],
// which lie one after another in the buffer, in one pass from the first text to the end of the last.
// The first occurrence of a term in a text decides it: found when it ends within the text and no NUL
// comes before it, and otherwise absent, as every later occurrence would fail the same way.
void searchRun(const Batch& batch, bool useEarly, uint32_t known, int first, int last) {
  const uint32_t runEnd = chunk.textEnd[chunk.pending[last]];
  int k = first;
  int record = chunk.pending[k];
  uint32_t position = textStart(record);
  uint32_t clean = position;  // the record's text before this holds no NUL
  uint32_t decided = 0;       // the batch's terms settled in this record
  while (position < runEnd) {
    uint32_t which;
    const uint8_t* found = nextOccurrence(batch, position, runEnd, useEarly, &which);
    if (found == nullptr) return;
    const uint32_t at = static_cast<uint32_t>(found - scanBuffer);
    if (at >= regionEnd(record)) {
      do k++;
      while (at >= regionEnd(chunk.pending[k]));
      record = chunk.pending[k];
      clean = textStart(record);
      decided = 0;
    }
    if (at < textStart(record)) {  // inside a header
      position = textStart(record);
      continue;
    }
    bool settled = memchr(scanBuffer + clean, 0, at - clean) != nullptr;  // the text ended before
    if (!settled) {
      clean = at;
      uint32_t newly = 0;
      for (; which != 0; which &= which - 1) {
        const int i = __builtin_ctz(which);
        const uint32_t bit = 1u << batch.term[i];
        if ((decided & bit) != 0) continue;
        decided |= bit;
        if (at + batch.set.literals[i].length <= chunk.textEnd[record]) newly |= bit;
      }
      chunk.found[record] |= newly;
      settled = decided == batch.terms;
      if (!settled && newly != 0) {
        const Outcome outcome = outcomeOf(levelsOf(chunk.found[record]), levelsOf(known | decided));
        chunk.outcome[record] = outcome;
        settled = outcome != OUTCOME_OPEN;
      }
    }
    if (!settled) {
      position = at + 1;
      continue;
    }
    if (++k > last) return;
    record = chunk.pending[k];
    position = clean = textStart(record);
    decided = 0;
  }
}

// Sets every record's outcome: a batch at a time over the records still open.
void matchChunk() {
  memset(chunk.outcome, plan.fixed, static_cast<size_t>(chunk.count));
  if (plan.fixed != OUTCOME_OPEN) return;
  memset(chunk.found, 0, sizeof(uint32_t) * static_cast<size_t>(chunk.count));
  int pendingCount = chunk.count;
  for (int i = 0; i < pendingCount; i++) chunk.pending[i] = static_cast<int16_t>(i);
  uint32_t known = 0;
  for (int b = 0; b < plan.batchCount && pendingCount > 0; b++) {
    const Batch& batch = plan.batches[b];
    for (int first = 0; first < pendingCount;) {
      int last = first;
      while (last + 1 < pendingCount && chunk.pending[last + 1] == chunk.pending[last] + 1) last++;
      searchRun(batch, b == 0, known, first, last);
      first = last + 1;
    }
    known |= batch.terms;
    const uint64_t searched = levelsOf(known);
    int kept = 0;
    for (int k = 0; k < pendingCount; k++) {
      const int record = chunk.pending[k];
      if (chunk.outcome[record] == OUTCOME_OPEN)
        chunk.outcome[record] = outcomeOf(levelsOf(chunk.found[record]), searched);
      if (chunk.outcome[record] == OUTCOME_OPEN) chunk.pending[kept++] = static_cast<int16_t>(record);
    }
    pendingCount = kept;
  }
}

// A scan under way, kept where a SIGBUS that cuts a chunk short leaves it intact.
struct ScanProgress {
  MatchSink onMatch;
  void* context;
  FileView view;
  int64_t offset;    // of the chunk: the header of its first record
  int64_t reported;  // the matches before this offset were handed to onMatch
  int64_t next;      // where the next chunk starts; -1: the scan is over
  bool stopped;      // onMatch ended the scan
  bool cutShort;     // the file no longer holds all of the chunk
};
thread_local ScanProgress progress;
// A match's header, copied out of the file's pages for onMatch.
thread_local uint8_t matchHeader[BLOCK_SIZE];

// Parses and matches the records of the view and hands the matches on; runs under the SIGBUS guard,
// so it may be left at any read of the view, and then runs again on the same chunk.
void scanChunk(void*) {
  scanBuffer = progress.view.bytes;
  const uint32_t length = progress.view.length;
  const bool atEnd = progress.view.atEnd;
  searchEarly(length);

  chunk.count = 0;
  uint32_t position = 0;
  int64_t resumeAt = -1;  // set when a record's skipped blocks reach beyond the chunk
  while (chunk.count < MAX_CHUNK_RECORDS && length - position >= BLOCK_SIZE) {
    const RecordLayout layout = recordLayout(scanBuffer + position);
    const uint32_t textBytes = static_cast<uint32_t>(layout.textBlocks) * BLOCK_SIZE;
    const uint32_t available = length - position - BLOCK_SIZE;
    if (available < textBytes && !atEnd) break;  // the record continues in the next chunk
    const uint32_t whole = (available < textBytes ? available : textBytes) / BLOCK_SIZE * BLOCK_SIZE;
    chunk.start[chunk.count] = position;
    chunk.textEnd[chunk.count] = position + BLOCK_SIZE + whole;
    chunk.count++;
    const int64_t next = static_cast<int64_t>(position) + BLOCK_SIZE + textBytes + layout.skipBlocks * BLOCK_SIZE;
    if (next > length) {
      resumeAt = progress.offset + next;
      position = length;
      break;
    }
    position = static_cast<uint32_t>(next);
  }

  matchChunk();
  // A file cut short within the chunk's last page raises no SIGBUS there: its size tells.
  if (!fileStillHolds(progress.offset, progress.view)) {
    progress.cutShort = true;
    return;
  }
  for (int r = 0; r < chunk.count; r++) {
    const int64_t offset = progress.offset + chunk.start[r];
    if (chunk.outcome[r] != OUTCOME_YES || offset < progress.reported) continue;
    memcpy(matchHeader, scanBuffer + chunk.start[r], BLOCK_SIZE);
    liftGuard();
    progress.reported = offset + 1;
    const bool goOn = progress.onMatch(progress.context, ScanMatch{offset, matchHeader});
    restoreGuard();
    if (!goOn) {
      progress.stopped = true;
      return;
    }
  }

  if (resumeAt >= 0) progress.next = atEnd ? -1 : resumeAt;
  else if (atEnd && length - position < BLOCK_SIZE) progress.next = -1;  // no record is made of a header cut short
  else progress.next = progress.offset + position;
}

}  // namespace

void setScanBufferSize(uint32_t size) {
  scanBufferSize = size < MIN_SCAN_BUFFER ? MIN_SCAN_BUFFER : size > MAX_SCAN_BUFFER ? MAX_SCAN_BUFFER : size;
}

void setScanWindowSize(uint32_t size) { scanWindowSize = size; }

ScanSummary scanMessageFile(int fd, const Expression& expression, MatchSink onMatch, ProgressSink onProgress,
                            void* context) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  preparePlan(expression);
  beginFileView(fd, scanWindowSize, scanBufferSize);
  ScanSummary summary{0, false};
  progress = ScanProgress{onMatch, context, {}, 0, 0, -1, false, false};
  for (int64_t offset = 0; offset >= 0;) {
    progress.offset = offset;
    progress.view = fileViewAt(offset, scanBufferSize);
    progress.cutShort = false;
    if (!callGuarded(progress.view.bytes, progress.view.length, scanChunk, nullptr) || progress.cutShort) {
      // The file was cut short under its mapping: this chunk again, read to the file's new end.
      readFileFromNowOn();
      continue;
    }
    summary.records += chunk.count;
    if (progress.stopped) {
      summary.stopped = true;
      break;
    }
    if (onProgress != nullptr) onProgress(context, summary.records);
    offset = progress.next;
  }
  endFileView();
  return summary;
}
