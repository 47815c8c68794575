// The scan engine. The file's bytes are taken a chunk at a time, a chunk small enough to stay in the
// processor's cache, from mapped windows of the file (or reads); records are parsed out of the chunk,
// and the terms are then searched in batches, each batch in one pass over the runs of adjacent records
// that are still undecided. A record leaves the search as soon as the terms found so far settle its
// outcome, so a term that cannot change the outcome is not looked for in it. What a record costs that
// holds none of the terms is one step of the walk along the block counts: the outcome of such records
// is the plan's (search/plan.h), and only the records where a term was found are looked at one by one.
// All the state of a scan is the caller's ScanState.
#include "search/engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/cp437.h"
#include "search/busguard.h"
#include "search/filewindow.h"
#include "search/literal.h"
#include "search/recordwalk.h"
#include "search/scanstate.h"
#include "search/terms.h"

namespace {

// The first batch is searched a piece of the chunk at a time, and the walk along the block counts that
// the search carries along reads the headers of the pieces before, still in the first-level cache.
constexpr uint32_t PIECE = 8 * 1024;
// The file's size is compared with what was read before the matches of a chunk are handed on, at the
// end of the file, and at least once in this many chunks, so that a file cut short within the last
// page of a chunk (whose bytes past the new end read as zeros) has at most that many chunks read again.
constexpr int CHUNKS_PER_CHECK = 32;
// A batch of candidates that found one in more than half of this many records of a chunk or more matches
// every text of the next so many chunks alone, then looks again.
constexpr uint32_t DENSE_SAMPLE = 64;
constexpr uint8_t EVERY_CHUNKS = 16;

uint32_t textStart(const ScanState& s, int record) { return s.chunk.start[record] + BLOCK_SIZE; }

// Where a record's bytes end in the buffer: at the next record, or after its text for the last one.
uint32_t regionEnd(const ScanState& s, int record) {
  return record + 1 < s.chunk.count ? s.chunk.start[record + 1] : s.chunk.textEnd[record];
}

// Adds the first batch's occurrences that begin before pieceEnd, from *searched on, to the early ones,
// with the walk carried along; false, with *searched as their limit, once the list is full. The search
// reaches the longest term's length past pieceEnd, so that every occurrence that begins before it lies
// within; one that it finds beyond pieceEnd is left to the next piece, as a longer term may begin before
// it there.
bool searchPiece(ScanState& s, const Batch& batch, uint32_t* searched, uint32_t pieceEnd, uint32_t length,
                 RecordWalk* walk) {
  const uint32_t reach = length - pieceEnd > batch.longest - 1u ? pieceEnd + batch.longest - 1 : length;
  while (*searched < pieceEnd) {
    if (s.early.count == MAX_EARLY) return false;
    uint32_t which;
    const uint8_t* found = findAnyLiteral(batch.set, s.buffer + *searched, reach - *searched, &which, walk);
    if (found == nullptr || found >= s.buffer + pieceEnd) {
      *searched = pieceEnd;
      return true;
    }
    const uint32_t at = static_cast<uint32_t>(found - s.buffer);
    s.early.at[s.early.count] = at;
    s.early.which[s.early.count++] = which;
    *searched = at + 1;
  }
  return true;
}

// The first occurrence of one of the batch's terms in buffer[position, end), from the early ones before
// their limit and by a search from there on. An early occurrence may run past end, where a search that
// stops at end would not find it: the caller's test against the end of the text tells it.
const uint8_t* nextOccurrence(ScanState& s, const Batch& batch, uint32_t position, uint32_t end, bool useEarly,
                              uint32_t* which) {
  if (batch.kind == BATCH_CANDIDATES) {
    // A candidate stands for its last byte: a match in a text ends within the text.
    const int64_t candidateEnd =
        findTermCandidate(*s.plan.matchers[batch.term[0]], s.buffer + position, end - position);
    if (candidateEnd < 0) return nullptr;
    *which = 1;
    return s.buffer + position + (candidateEnd > 0 ? candidateEnd - 1 : 0);
  }
  if (useEarly && position < s.early.limit) {
    while (s.early.next < s.early.count && s.early.at[s.early.next] < position) s.early.next++;
    if (s.early.next < s.early.count) {
      if (s.early.at[s.early.next] >= end) return nullptr;
      *which = s.early.which[s.early.next];
      return s.buffer + s.early.at[s.early.next];
    }
    position = s.early.limit;  // none begins between position and the limit
    if (position >= end) return nullptr;
  }
  return findAnyLiteral(batch.set, s.buffer + position, end - position, which);
}

// The record from record to last whose region holds at, which lies at or after record's start: by
// strides that double, then halve, as the occurrences of a rare term lie many records apart and those
// of a common one in the next few.
int recordHolding(const ScanState& s, int record, int last, uint32_t at) {
  int low = record, high = record + 1;  // start[low] <= at; high is past last or starts after at
  for (int stride = 1; high <= last && s.chunk.start[high] <= at; stride *= 2) {
    low = high;
    high = low + stride;
  }
  if (high > last + 1) high = last + 1;
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (s.chunk.start[middle] <= at ? low : high) = middle;
  }
  return low;
}

// A record where a term was found has an outcome of its own from then on.
void touch(ScanState& s, int record) {
  s.chunk.touched[s.chunk.touchedCount++] = static_cast<int16_t>(record);
  s.chunk.outcome[record] = OUTCOME_OPEN;
}

// Whether the term matches in the record's text, whose bytes before at hold no NUL and no occurrence of
// the term's literal (or candidate): by its matcher, or as a whole word at one of its literal's
// occurrences from at on.
bool confirmed(const ScanState& s, int term, int record, uint32_t at) {
  // Past the text (in blocks its count skips, or in the next header): no match ends within it.
  if (at >= s.chunk.textEnd[record]) return false;
  const uint32_t start = textStart(s, record);
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(s.buffer + at, 0, s.chunk.textEnd[record] - at));
  const uint32_t end = nul != nullptr ? static_cast<uint32_t>(nul - s.buffer) : s.chunk.textEnd[record];
  if (s.plan.matchers[term] != nullptr) return termMatches(*s.plan.matchers[term], s.buffer + start, end - start);
  const Literal& literal = s.plan.terms[term];
  for (uint32_t q = at; q + literal.length <= end;) {
    if (standsAsWord(s.buffer + start, end - start, q - start, q - start + literal.length)) return true;
    const uint8_t* next = findLiteral(literal, s.buffer + q + 1, end - q - 1);
    if (next == nullptr) return false;
    q = static_cast<uint32_t>(next - s.buffer);
  }
  return false;
}

// Matches the batch's one term, which no search finds, in each record from first to last.
void matchEvery(ScanState& s, const Batch& batch, int first, int last) {
  const int term = batch.term[0];
  for (int record = first; record <= last; record++) {
    const uint32_t start = textStart(s, record);
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(s.buffer + start, 0, s.chunk.textEnd[record] - start));
    const uint32_t end = nul != nullptr ? static_cast<uint32_t>(nul - s.buffer) : s.chunk.textEnd[record];
    if (!termMatches(*s.plan.matchers[term], s.buffer + start, end - start)) continue;
    if (s.chunk.found[record] == 0 && !s.plan.dense) touch(s, record);
    s.chunk.found[record] |= batch.terms;
  }
}

// Searches the batch's terms in the texts of the records from first to last, which lie one after
// another in the buffer, in one pass from the first text to the end of the last. The first occurrence
// of a term in a text decides it: found when it ends within the text and no NUL comes before it, and
// otherwise absent, as every later occurrence would fail the same way.
void searchRun(ScanState& s, Batch& batch, bool useEarly, uint32_t known, int first, int last) {
  if (batch.kind == BATCH_EVERY || batch.everyFor > 0) {
    matchEvery(s, batch, first, last);
    return;
  }
  if (batch.kind == BATCH_CANDIDATES) batch.searched += static_cast<uint32_t>(last - first + 1);
  const uint32_t runEnd = s.chunk.textEnd[last];
  int record = first;
  uint32_t position = textStart(s, record);
  uint32_t clean = position;  // the record's text before this holds no NUL
  uint32_t decided = 0;       // the batch's terms settled in this record
  while (position < runEnd) {
    uint32_t which;
    const uint8_t* found = nextOccurrence(s, batch, position, runEnd, useEarly, &which);
    if (found == nullptr) return;
    const uint32_t at = static_cast<uint32_t>(found - s.buffer);
    if (at >= regionEnd(s, record)) {
      record = recordHolding(s, record + 1, last, at);
      clean = textStart(s, record);
      decided = 0;
    }
    if (at < textStart(s, record)) {  // inside a header
      position = textStart(s, record);
      continue;
    }
    bool settled = memchr(s.buffer + clean, 0, at - clean) != nullptr;  // the text ended before
    if (!settled) {
      clean = at;
      uint32_t newly = 0;
      for (; which != 0; which &= which - 1) {
        const int i = __builtin_ctz(which);
        const uint32_t bit = 1u << batch.term[i];
        if ((decided & bit) != 0) continue;
        decided |= bit;
        if (batch.kind == BATCH_CANDIDATES) batch.candidates++;
        if (needsConfirming(s.plan, batch.term[i]) ? confirmed(s, batch.term[i], record, at)
                                           : at + batch.set.literals[i].length <= s.chunk.textEnd[record])
          newly |= bit;
      }
      if (newly != 0 && s.chunk.found[record] == 0 && !s.plan.dense) touch(s, record);
      s.chunk.found[record] |= newly;
      settled = decided == batch.terms;
      if (!settled && newly != 0) {
        const Outcome outcome =
            outcomeOf(s.plan, levelsOf(s.plan, s.chunk.found[record]), levelsOf(s.plan, known | decided));
        s.chunk.outcome[record] = outcome;
        settled = outcome != OUTCOME_OPEN;
      }
    }
    if (!settled) {
      position = at + 1;
      continue;
    }
    if (++record > last) return;
    position = clean = textStart(s, record);
    decided = 0;
  }
}

// Sets the outcomes that the batch, just searched in the pending records, left open, by the terms
// searched so far (the batch's among them), and keeps the records still open; a record where no term
// was found has the batch's untouched outcome.
int keepOpen(ScanState& s, const Batch& batch, uint32_t known, int pendingCount) {
  const uint64_t searched = levelsOf(s.plan, known);
  int kept = 0;
  for (int k = 0; k < pendingCount; k++) {
    const int record = s.chunk.pending[k];
    if (s.chunk.outcome[record] == OUTCOME_OPEN)
      s.chunk.outcome[record] = s.chunk.found[record] == 0
                                    ? batch.untouched
                                    : outcomeOf(s.plan, levelsOf(s.plan, s.chunk.found[record]), searched);
    if (s.chunk.outcome[record] == OUTCOME_OPEN) s.chunk.pending[kept++] = static_cast<int16_t>(record);
  }
  return kept;
}

// Searches the batch in the pending records, a run of adjacent ones at a time, and keeps those that stay
// open.
int searchPending(ScanState& s, Batch& batch, uint32_t known, int pendingCount) {
  for (int first = 0; first < pendingCount;) {
    int last = first;
    while (last + 1 < pendingCount && s.chunk.pending[last + 1] == s.chunk.pending[last] + 1) last++;
    searchRun(s, batch, false, known, s.chunk.pending[first], s.chunk.pending[last]);
    first = last + 1;
  }
  return keepOpen(s, batch, known | batch.terms, pendingCount);
}

// Sets the outcomes and lists the matches. The first batch is searched in every record with the early
// occurrences; where its absence settles a record, the later batches search only the records where it
// was found, and the others take its untouched outcome without being looked at.
void matchChunk(ScanState& s) {
  s.chunk.touchedCount = s.chunk.matchCount = 0;
  if (s.plan.fixed != OUTCOME_OPEN) {
    if (s.plan.fixed == OUTCOME_YES)
      for (int r = 0; r < s.chunk.count; r++) s.chunk.matches[s.chunk.matchCount++] = static_cast<int16_t>(r);
    return;
  }
  memset(s.chunk.found, 0, sizeof(uint32_t) * static_cast<size_t>(s.chunk.count));
  if (s.plan.dense) memset(s.chunk.outcome, OUTCOME_OPEN, static_cast<size_t>(s.chunk.count));
  if (s.chunk.count > 0) searchRun(s, s.plan.batches[0], true, 0, 0, s.chunk.count - 1);
  int pendingCount = 0;
  if (s.plan.dense) {
    for (int r = 0; r < s.chunk.count; r++) s.chunk.pending[r] = static_cast<int16_t>(r);
    pendingCount = s.chunk.count;
  } else {
    for (int t = 0; t < s.chunk.touchedCount; t++) s.chunk.pending[pendingCount++] = s.chunk.touched[t];
  }
  const Batch& firstBatch = s.plan.batches[0];
  pendingCount = keepOpen(s, firstBatch, firstBatch.terms, pendingCount);
  uint32_t known = firstBatch.terms;
  for (int b = 1; b < s.plan.batchCount && pendingCount > 0; b++) {
    pendingCount = searchPending(s, s.plan.batches[b], known, pendingCount);
    known |= s.plan.batches[b].terms;
  }

  if (s.plan.dense || firstBatch.untouched == OUTCOME_YES) {
    for (int r = 0; r < s.chunk.count; r++) {
      const bool own = s.plan.dense || s.chunk.found[r] != 0;
      if (own ? s.chunk.outcome[r] == OUTCOME_YES : firstBatch.untouched == OUTCOME_YES)
        s.chunk.matches[s.chunk.matchCount++] = static_cast<int16_t>(r);
    }
  } else {
    for (int t = 0; t < s.chunk.touchedCount; t++)
      if (s.chunk.outcome[s.chunk.touched[t]] == OUTCOME_YES)
        s.chunk.matches[s.chunk.matchCount++] = s.chunk.touched[t];
  }
  for (int b = 0; b < s.plan.batchCount; b++) {
    Batch& batch = s.plan.batches[b];
    if (batch.kind != BATCH_CANDIDATES) continue;
    if (batch.everyFor > 0) batch.everyFor--;
    else if (batch.searched >= DENSE_SAMPLE && batch.candidates * 2 > batch.searched) batch.everyFor = EVERY_CHUNKS;
    batch.searched = batch.candidates = 0;
  }
}

// Reads the records of the chunk and the first batch's occurrences in it, a piece at a time: each piece
// is searched with the walk along the block counts carried along over the pieces before it. Returns
// where the records end in the buffer; *resumeAt gets the file offset past a last record whose skipped
// blocks reach beyond the chunk, else stays -1.
uint32_t readChunk(ScanState& s, uint32_t length, bool atEnd, int64_t* resumeAt) {
  s.early.count = s.early.next = 0;
  uint32_t searched = 0;  // the first batch's occurrences that begin before this are in the early list
  bool listing = s.plan.fixed == OUTCOME_OPEN && s.plan.batches[0].kind == BATCH_LITERALS;
  RecordWalk walk{s.buffer, length, 0, 0, 0, s.chunk.start, s.chunk.textEnd, -1};
  for (uint32_t pieceEnd = 0; listing && pieceEnd < length;) {
    walk.allow(pieceEnd);
    pieceEnd = length - pieceEnd > PIECE ? pieceEnd + PIECE : length;
    listing = searchPiece(s, s.plan.batches[0], &searched, pieceEnd, length, &walk);
  }
  walk.walkTo(length);
  s.early.limit = searched;
  s.chunk.count = walk.count;
  if (walk.reach < 0) return walk.position;
  // The last record's blocks reach past the chunk: it is read whole in the next chunk, or as far as the
  // file holds it where the chunk ends the file.
  const int last = walk.count - 1;
  const uint32_t at = s.chunk.start[last];
  const uint32_t textBytes = s.chunk.textEnd[last] - at - BLOCK_SIZE;
  const uint32_t available = length - at - BLOCK_SIZE;
  if (available < textBytes && !atEnd) {
    s.chunk.count = last;
    return at;
  }
  s.chunk.textEnd[last] = at + BLOCK_SIZE + (available < textBytes ? available : textBytes) / BLOCK_SIZE * BLOCK_SIZE;
  *resumeAt = s.progress.offset + walk.reach;
  return length;
}

// Parses and matches the records of the view and hands the matches on; runs under the SIGBUS guard,
// so it may be left at any read of the view, and then runs again on the same chunk.
void scanChunk(void* context) {
  ScanState& s = *static_cast<ScanState*>(context);
  s.buffer = s.progress.view.bytes;
  const uint32_t length = s.progress.view.length;
  const bool atEnd = s.progress.view.atEnd;
  int64_t resumeAt = -1;
  uint32_t position = readChunk(s, length, atEnd, &resumeAt);
  if (s.progress.stopAt - s.progress.offset < length) {
    // The chunk reaches the end of the range: its records from there on are the next scan's.
    int kept = 0;
    while (kept < s.chunk.count && s.progress.offset + s.chunk.start[kept] < s.progress.stopAt) kept++;
    if (kept < s.chunk.count) {
      position = s.chunk.start[kept];
      s.chunk.count = kept;
      resumeAt = -1;
    }
  }
  matchChunk(s);
  // A file cut short within the chunk's last page raises no SIGBUS there: its size tells. It is
  // compared before any match is handed on, and the chunks read since it was last compared are read
  // again where it tells of a cut.
  s.progress.checked = s.chunk.matchCount > 0 || atEnd || s.progress.uncheckedChunks + 1 >= CHUNKS_PER_CHECK;
  if (s.progress.checked && !fileStillHolds(s.views, s.progress.offset, s.progress.view)) {
    s.progress.cutShort = true;
    return;
  }
  for (int m = 0; m < s.chunk.matchCount; m++) {
    const int r = s.chunk.matches[m];
    const int64_t offset = s.progress.offset + s.chunk.start[r];
    if (offset < s.progress.reported) continue;
    memcpy(s.matchHeader, s.buffer + s.chunk.start[r], BLOCK_SIZE);
    liftGuard();
    s.progress.reported = offset + 1;
    const bool goOn = s.progress.onMatch(s.progress.context, ScanMatch{offset, s.matchHeader});
    restoreGuard();
    if (!goOn) {
      s.progress.stopped = true;
      return;
    }
  }

  // The walk's next place ends a range where it lies at or after the range's end, whether or not the
  // file holds a record there; before it, the end of the file ends the scan (no record is made of a
  // header cut short).
  const bool beforeStop = s.progress.offset + position < s.progress.stopAt;
  if (resumeAt >= 0) s.progress.next = atEnd && resumeAt < s.progress.stopAt ? -1 : resumeAt;
  else if (atEnd && length - position < BLOCK_SIZE && beforeStop) s.progress.next = -1;
  else s.progress.next = s.progress.offset + position;
}

}  // namespace

ScanSummary scanMessageFile(ScanState& s, int fd, const Expression& expression, MatchSink onMatch,
                            ProgressSink onProgress, void* context) {
  return scanMessageRange(s, fd, expression, ScanRange{}, onMatch, onProgress, context);
}

ScanSummary scanMessageRange(ScanState& s, int fd, const Expression& expression, const ScanRange& range,
                             MatchSink onMatch, ProgressSink onProgress, void* context) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const uint32_t chunkSize = std::clamp(s.chunkSize, MIN_SCAN_BUFFER, MAX_SCAN_BUFFER);
  preparePlan(expression, s.plan);
  beginFileView(s.views, fd, s.windowSize, chunkSize, s.readSmallPages);
  ScanSummary summary{0, false, -1, 0};
  s.progress = ScanProgress{onMatch, context, {}, 0, range.stopAt, 0, -1, 0, false, false, false};
  // The chunks from this offset on were read without the file's size compared with them.
  int64_t unchecked = range.start, recordsChecked = 0;
  int64_t offset = range.start;
  while (offset >= 0 && offset < range.stopAt) {
    s.progress.offset = offset;
    s.progress.view = fileViewAt(s.views, offset, chunkSize);
    s.progress.cutShort = false;
    if (!callGuarded(s.progress.view.bytes, s.progress.view.length, scanChunk, &s) || s.progress.cutShort) {
      // The file was cut short under its mapping: the chunks since its size was last compared again,
      // read to the file's new end.
      readFileFromNowOn(s.views);
      offset = unchecked;
      summary.records = recordsChecked;
      while (summary.visitedCount > 0 && range.visited[summary.visitedCount - 1] >= unchecked) summary.visitedCount--;
      s.progress.uncheckedChunks = 0;
      continue;
    }
    summary.records += s.chunk.count;
    for (int r = 0; r < s.chunk.count && summary.visitedCount < range.room; r++) {
      if (offset + s.chunk.start[r] >= range.visitLimit) break;
      range.visited[summary.visitedCount++] = offset + s.chunk.start[r];
    }
    if (s.progress.stopped) {
      summary.stopped = true;
      break;
    }
    if (onProgress != nullptr) onProgress(context, summary.records);
    offset = s.progress.next;
    if (s.progress.checked) {
      unchecked = offset;
      recordsChecked = summary.records;
      s.progress.uncheckedChunks = 0;
    } else {
      s.progress.uncheckedChunks++;
    }
  }
  if (!summary.stopped) summary.next = offset;
  endFileView(s.views);
  return summary;
}
