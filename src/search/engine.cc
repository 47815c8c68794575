// The scan engine. The file's bytes are taken a chunk at a time, a chunk small enough to stay in the
// processor's cache, from mapped windows of the file (or reads); records are parsed out of the chunk,
// and the terms are then searched in batches, each batch in one pass over the runs of adjacent records
// that are still undecided. A record leaves the search as soon as the terms found so far settle its
// outcome, so a term that cannot change the outcome is not looked for in it. What a record costs that
// holds none of the terms is one step of the walk along the block counts: the outcome of such records
// is the plan's, and only the records where a term was found are looked at one by one. All the state
// of a scan is the calling thread's own.
#include "search/engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "base/cp437.h"
#include "search/busguard.h"
#include "search/filewindow.h"
#include "search/literal.h"
#include "search/recordwalk.h"
#include "search/terms.h"

namespace {

constexpr int MAX_CHUNK_RECORDS = MAX_SCAN_BUFFER / BLOCK_SIZE;
constexpr int MAX_TERMS = (MAX_EXPRESSION + 1) / 2;  // the non-empty terms stand between operators
static_assert(MAX_TERMS <= 32, "the terms of a record are the bits of a 32-bit word");
// Below this many terms of common fingerprints, a pass per term is faster than a set search.
constexpr int MIN_COMMON_SET = 4;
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

thread_local uint32_t scanBufferSize = MAX_SCAN_BUFFER;
thread_local uint32_t scanWindowSize = MAX_SCAN_WINDOW;
// The chunk being scanned.
thread_local const uint8_t* scanBuffer;

// A record's outcome, as far as the terms known so far tell it.
enum Outcome : uint8_t { OUTCOME_NO, OUTCOME_YES, OUTCOME_OPEN };

// How a batch finds the records where its terms may stand: by the literal searches, by the candidate
// pattern of its one compiled term, or not at all (its term is matched in every record).
enum BatchKind : uint8_t { BATCH_LITERALS, BATCH_CANDIDATES, BATCH_EVERY };

// Terms searched together in one pass.
struct Batch {
  BatchKind kind;
  LiteralSet set;
  uint32_t terms;               // the plan's terms, as bits
  int8_t term[MAX_LITERAL_SET]; // the plan's term of each literal of the set
  uint8_t longest;              // the length of the longest term
  Outcome untouched;            // after this batch, the outcome of a record where no term was found
  // Of a batch of candidates, in the chunk: the records searched and those where a candidate stood;
  // where most had one, the pass finds little to leave out, and the next chunks match every text
  // alone instead, which is the cheaper then.
  uint32_t searched, candidates;
  uint8_t everyFor;  // chunks left to match every text of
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
  // A term that its literal cannot decide: compiled (a regular expression, a whole query), or a word
  // that the literal finds and the bytes around it confirm.
  const TermMatcher* matchers[MAX_TERMS];
  bool byLiteral[MAX_TERMS];  // found by the literal searches (of its literal, where compiled)
  bool wholeWord;
  int batchCount;
  Batch batches[MAX_TERMS];
  Outcome fixed;  // the outcome of every record before any term is searched
  bool dense;     // the first batch's absence leaves a record open
  bool ignoreCase;
};
thread_local SearchPlan plan;

// The records parsed out of the buffer, by their positions in it. Where the first batch's absence
// settles a record (the plan's usual case), only the records where a term was found have an outcome of
// their own, and every other record has the first batch's untouched outcome; otherwise (dense) every
// record has its own.
struct Chunk {
  int count;
  uint32_t start[MAX_CHUNK_RECORDS];    // the header block
  uint32_t textEnd[MAX_CHUNK_RECORDS];  // after the last text block read in full
  uint8_t outcome[MAX_CHUNK_RECORDS];
  uint32_t found[MAX_CHUNK_RECORDS];    // the terms found in the text
  int touchedCount;
  int16_t touched[MAX_CHUNK_RECORDS];   // the records where a term was found, in the order found
  int16_t pending[MAX_CHUNK_RECORDS];   // the records still open, in buffer order
  int matchCount;
  int16_t matches[MAX_CHUNK_RECORDS];   // the records that match, in buffer order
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

// The same term at two levels is one term (a compiled one is the same matcher). A compiled term is found
// by the literal searches where every match holds a literal that is not common, else by its candidate
// pattern.
int termIndex(const ExpressionLevel& level, const TermMatcher* matcher) {
  for (int t = 0; t < plan.termCount; t++) {
    if (plan.matchers[t] != matcher) continue;
    const Literal& term = plan.terms[t];
    if (matcher != nullptr || (term.length == level.termLength && memcmp(term.bytes, level.term, term.length) == 0))
      return t;
  }
  const int t = plan.termCount++;
  plan.matchers[t] = matcher;
  plan.termLevels[t] = 0;
  plan.byLiteral[t] = true;
  if (matcher == nullptr) {
    prepareLiteral(level.term, level.termLength, plan.ignoreCase, &plan.terms[t]);
    return t;
  }
  prepareTermScratch(*matcher);
  const std::string& literal = termLiteral(*matcher);
  if (literal.size() >= 2 && literal.size() <= MAX_LITERAL && !termMatchesEmpty(*matcher)) {
    prepareLiteral(reinterpret_cast<const uint8_t*>(literal.data()), static_cast<int>(literal.size()), plan.ignoreCase,
                   &plan.terms[t]);
    plan.byLiteral[t] = !plan.terms[t].common;
  } else {
    plan.byLiteral[t] = false;
  }
  return t;
}

// Distinct terms, then batches: the terms of rare fingerprints together, and those of common ones
// together, as many as one set search takes and no further than the next "&", each kind in the order
// of the levels that first name the terms. The rare kind is searched first: its pass is the cheapest,
// and the records it settles are not searched for the common terms at all.
void preparePlan(const Expression& e) {
  plan.ignoreCase = e.rules.ignoreCase;
  plan.wholeWord = e.rules.wholeWord && !e.rules.regex;
  plan.levelCount = e.levelCount;
  plan.negateLast = e.negateLast;
  plan.termCount = 0;
  plan.emptyLevels = plan.orLevels = plan.andLevels = 0;
  for (int l = 0; l < e.levelCount; l++) {
    const ExpressionLevel& level = e.levels[l];
    const uint64_t bit = 1ull << l;
    // A whole query is one level, its matcher the term.
    const TermMatcher* matcher = e.whole != nullptr ? e.whole : e.matchers[l];
    const int t = level.termLength == 0 ? -1 : termIndex(level, matcher);
    plan.levelTerm[l] = static_cast<int8_t>(t);
    if (t < 0) plan.emptyLevels |= bit;
    else plan.termLevels[t] |= bit;
    if (level.ending == '|') plan.orLevels |= bit;
    if (level.ending == '&') plan.andLevels |= bit;
  }
  int common = 0;
  for (int t = 0; t < plan.termCount; t++) common += plan.byLiteral[t] && plan.terms[t].common;
  plan.batchCount = 0;
  for (int kind = 0; kind < 2; kind++) {
    const int capacity = kind == 1 && common < MIN_COMMON_SET ? 1 : literalSetCapacity();
    int size = capacity;  // of the batch that takes the next term
    uint32_t assigned = 0;
    for (int l = 0; l < e.levelCount; l++) {
      const int t = plan.levelTerm[l];
      if (t >= 0 && plan.byLiteral[t] && plan.terms[t].common == (kind == 1) && (assigned >> t & 1) == 0) {
        assigned |= 1u << t;
        if (size == capacity) {
          plan.batches[plan.batchCount].kind = BATCH_LITERALS;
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
  // The compiled terms last, each in a batch of its own: their passes cost the most, and the records that
  // the literals settle are not searched for them at all.
  for (int t = 0; t < plan.termCount; t++) {
    if (plan.byLiteral[t]) continue;
    Batch& batch = plan.batches[plan.batchCount++];
    batch.kind = hasCandidatePattern(*plan.matchers[t]) ? BATCH_CANDIDATES : BATCH_EVERY;
    batch.searched = batch.candidates = batch.everyFor = 0;
    batch.terms = 1u << t;
    batch.term[0] = static_cast<int8_t>(t);
    batch.set.count = 1;
  }
  uint32_t known = 0;
  for (int b = 0; b < plan.batchCount; b++) {
    Batch& batch = plan.batches[b];
    if (batch.kind == BATCH_LITERALS) {
      const Literal* literals[MAX_LITERAL_SET];
      batch.longest = 0;
      for (int i = 0; i < batch.set.count; i++) {
        literals[i] = &plan.terms[batch.term[i]];
        if (literals[i]->length > batch.longest) batch.longest = literals[i]->length;
      }
      prepareLiteralSet(literals, batch.set.count, &batch.set);
    }
    known |= batch.terms;
    batch.untouched = outcomeOf(plan.emptyLevels, levelsOf(known));
  }
  plan.fixed = outcomeOf(plan.emptyLevels, plan.emptyLevels);
  plan.dense = plan.fixed == OUTCOME_OPEN && plan.batches[0].untouched == OUTCOME_OPEN;
}

uint32_t textStart(int record) { return chunk.start[record] + BLOCK_SIZE; }

// Where a record's bytes end in the buffer: at the next record, or after its text for the last one.
uint32_t regionEnd(int record) { return record + 1 < chunk.count ? chunk.start[record + 1] : chunk.textEnd[record]; }

// Adds the first batch's occurrences that begin before pieceEnd, from *searched on, to the early ones,
// with the walk carried along; false, with *searched as their limit, once the list is full. The search
// reaches the longest term's length past pieceEnd, so that every occurrence that begins before it lies
// within; one that it finds beyond pieceEnd is left to the next piece, as a longer term may begin before
// it there.
bool searchPiece(const Batch& batch, uint32_t* searched, uint32_t pieceEnd, uint32_t length, RecordWalk* walk) {
  const uint32_t reach = length - pieceEnd > batch.longest - 1u ? pieceEnd + batch.longest - 1 : length;
  while (*searched < pieceEnd) {
    if (early.count == MAX_EARLY) return false;
    uint32_t which;
    const uint8_t* found = findAnyLiteral(batch.set, scanBuffer + *searched, reach - *searched, &which, walk);
    if (found == nullptr || found >= scanBuffer + pieceEnd) {
      *searched = pieceEnd;
      return true;
    }
    const uint32_t at = static_cast<uint32_t>(found - scanBuffer);
    early.at[early.count] = at;
    early.which[early.count++] = which;
    *searched = at + 1;
  }
  return true;
}

// The first occurrence of one of the batch's terms in buffer[position, end), from the early ones before
// their limit and by a search from there on. An early occurrence may run past end, where a search that
// stops at end would not find it: the caller's test against the end of the text tells it.
const uint8_t* nextOccurrence(const Batch& batch, uint32_t position, uint32_t end, bool useEarly, uint32_t* which) {
  if (batch.kind == BATCH_CANDIDATES) {
    // A candidate stands for its last byte: a match in a text ends within the text.
    const int64_t candidateEnd = findTermCandidate(*plan.matchers[batch.term[0]], scanBuffer + position, end - position);
    if (candidateEnd < 0) return nullptr;
    *which = 1;
    return scanBuffer + position + (candidateEnd > 0 ? candidateEnd - 1 : 0);
  }
  if (useEarly && position < early.limit) {
    while (early.next < early.count && early.at[early.next] < position) early.next++;
    if (early.next < early.count) {
      if (early.at[early.next] >= end) return nullptr;
      *which = early.which[early.next];
      return scanBuffer + early.at[early.next];
    }
    position = early.limit;  // none begins between position and the limit
    if (position >= end) return nullptr;
  }
  return findAnyLiteral(batch.set, scanBuffer + position, end - position, which);
}

// The record from record to last whose region holds at, which lies at or after record's start: by
// strides that double, then halve, as the occurrences of a rare term lie many records apart and those
// of a common one in the next few.
int recordHolding(int record, int last, uint32_t at) {
  int low = record, high = record + 1;  // start[low] <= at; high is past last or starts after at
  for (int stride = 1; high <= last && chunk.start[high] <= at; stride *= 2) {
    low = high;
    high = low + stride;
  }
  if (high > last + 1) high = last + 1;
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (chunk.start[middle] <= at ? low : high) = middle;
  }
  return low;
}

// A record where a term was found has an outcome of its own from then on.
void touch(int record) {
  chunk.touched[chunk.touchedCount++] = static_cast<int16_t>(record);
  chunk.outcome[record] = OUTCOME_OPEN;
}

bool needsConfirming(int term) { return plan.matchers[term] != nullptr || plan.wholeWord; }

// Whether the term matches in the record's text, whose bytes before at hold no NUL and no occurrence of
// the term's literal (or candidate): by its matcher, or as a whole word at one of its literal's
// occurrences from at on.
bool confirmed(int term, int record, uint32_t at) {
  // Past the text (in blocks its count skips, or in the next header): no match ends within it.
  if (at >= chunk.textEnd[record]) return false;
  const uint32_t start = textStart(record);
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(scanBuffer + at, 0, chunk.textEnd[record] - at));
  const uint32_t end = nul != nullptr ? static_cast<uint32_t>(nul - scanBuffer) : chunk.textEnd[record];
  if (plan.matchers[term] != nullptr) return termMatches(*plan.matchers[term], scanBuffer + start, end - start);
  const Literal& literal = plan.terms[term];
  for (uint32_t q = at; q + literal.length <= end;) {
    if (standsAsWord(scanBuffer + start, end - start, q - start, q - start + literal.length)) return true;
    const uint8_t* next = findLiteral(literal, scanBuffer + q + 1, end - q - 1);
    if (next == nullptr) return false;
    q = static_cast<uint32_t>(next - scanBuffer);
  }
  return false;
}

// Matches the batch's one term, which no search finds, in each record from first to last.
void matchEvery(const Batch& batch, int first, int last) {
  const int term = batch.term[0];
  for (int record = first; record <= last; record++) {
    const uint32_t start = textStart(record);
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(scanBuffer + start, 0, chunk.textEnd[record] - start));
    const uint32_t end = nul != nullptr ? static_cast<uint32_t>(nul - scanBuffer) : chunk.textEnd[record];
    if (!termMatches(*plan.matchers[term], scanBuffer + start, end - start)) continue;
    if (chunk.found[record] == 0 && !plan.dense) touch(record);
    chunk.found[record] |= batch.terms;
  }
}

// Searches the batch's terms in the texts of the records from first to last, which lie one after
// another in the buffer, in one pass from the first text to the end of the last. The first occurrence
// of a term in a text decides it: found when it ends within the text and no NUL comes before it, and
// otherwise absent, as every later occurrence would fail the same way.
void searchRun(Batch& batch, bool useEarly, uint32_t known, int first, int last) {
  if (batch.kind == BATCH_EVERY || batch.everyFor > 0) {
    matchEvery(batch, first, last);
    return;
  }
  if (batch.kind == BATCH_CANDIDATES) batch.searched += static_cast<uint32_t>(last - first + 1);
  const uint32_t runEnd = chunk.textEnd[last];
  int record = first;
  uint32_t position = textStart(record);
  uint32_t clean = position;  // the record's text before this holds no NUL
  uint32_t decided = 0;       // the batch's terms settled in this record
  while (position < runEnd) {
    uint32_t which;
    const uint8_t* found = nextOccurrence(batch, position, runEnd, useEarly, &which);
    if (found == nullptr) return;
    const uint32_t at = static_cast<uint32_t>(found - scanBuffer);
    if (at >= regionEnd(record)) {
      record = recordHolding(record + 1, last, at);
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
        if (batch.kind == BATCH_CANDIDATES) batch.candidates++;
        if (needsConfirming(batch.term[i]) ? confirmed(batch.term[i], record, at)
                                           : at + batch.set.literals[i].length <= chunk.textEnd[record])
          newly |= bit;
      }
      if (newly != 0 && chunk.found[record] == 0 && !plan.dense) touch(record);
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
    if (++record > last) return;
    position = clean = textStart(record);
    decided = 0;
  }
}

// Sets the outcomes that the batch, just searched in the pending records, left open, by the terms
// searched so far (the batch's among them), and keeps the records still open; a record where no term
// was found has the batch's untouched outcome.
int keepOpen(const Batch& batch, uint32_t known, int pendingCount) {
  const uint64_t searched = levelsOf(known);
  int kept = 0;
  for (int k = 0; k < pendingCount; k++) {
    const int record = chunk.pending[k];
    if (chunk.outcome[record] == OUTCOME_OPEN)
      chunk.outcome[record] = chunk.found[record] == 0 ? batch.untouched
                                                       : outcomeOf(levelsOf(chunk.found[record]), searched);
    if (chunk.outcome[record] == OUTCOME_OPEN) chunk.pending[kept++] = static_cast<int16_t>(record);
  }
  return kept;
}

// Searches the batch in the pending records, a run of adjacent ones at a time, and keeps those that stay
// open.
int searchPending(Batch& batch, uint32_t known, int pendingCount) {
  for (int first = 0; first < pendingCount;) {
    int last = first;
    while (last + 1 < pendingCount && chunk.pending[last + 1] == chunk.pending[last] + 1) last++;
    searchRun(batch, false, known, chunk.pending[first], chunk.pending[last]);
    first = last + 1;
  }
  return keepOpen(batch, known | batch.terms, pendingCount);
}

// Sets the outcomes and lists the matches. The first batch is searched in every record with the early
// occurrences; where its absence settles a record, the later batches search only the records where it
// was found, and the others take its untouched outcome without being looked at.
void matchChunk() {
  chunk.touchedCount = chunk.matchCount = 0;
  if (plan.fixed != OUTCOME_OPEN) {
    if (plan.fixed == OUTCOME_YES)
      for (int r = 0; r < chunk.count; r++) chunk.matches[chunk.matchCount++] = static_cast<int16_t>(r);
    return;
  }
  memset(chunk.found, 0, sizeof(uint32_t) * static_cast<size_t>(chunk.count));
  if (plan.dense) memset(chunk.outcome, OUTCOME_OPEN, static_cast<size_t>(chunk.count));
  if (chunk.count > 0) searchRun(plan.batches[0], true, 0, 0, chunk.count - 1);
  int pendingCount = 0;
  if (plan.dense) {
    for (int r = 0; r < chunk.count; r++) chunk.pending[r] = static_cast<int16_t>(r);
    pendingCount = chunk.count;
  } else {
    for (int t = 0; t < chunk.touchedCount; t++) chunk.pending[pendingCount++] = chunk.touched[t];
  }
  const Batch& firstBatch = plan.batches[0];
  pendingCount = keepOpen(firstBatch, firstBatch.terms, pendingCount);
  uint32_t known = firstBatch.terms;
  for (int b = 1; b < plan.batchCount && pendingCount > 0; b++) {
    pendingCount = searchPending(plan.batches[b], known, pendingCount);
    known |= plan.batches[b].terms;
  }

  if (plan.dense || firstBatch.untouched == OUTCOME_YES) {
    for (int r = 0; r < chunk.count; r++) {
      const bool own = plan.dense || chunk.found[r] != 0;
      if (own ? chunk.outcome[r] == OUTCOME_YES : firstBatch.untouched == OUTCOME_YES)
        chunk.matches[chunk.matchCount++] = static_cast<int16_t>(r);
    }
  } else {
    for (int t = 0; t < chunk.touchedCount; t++)
      if (chunk.outcome[chunk.touched[t]] == OUTCOME_YES) chunk.matches[chunk.matchCount++] = chunk.touched[t];
  }
  for (int b = 0; b < plan.batchCount; b++) {
    Batch& batch = plan.batches[b];
    if (batch.kind != BATCH_CANDIDATES) continue;
    if (batch.everyFor > 0) batch.everyFor--;
    else if (batch.searched >= DENSE_SAMPLE && batch.candidates * 2 > batch.searched) batch.everyFor = EVERY_CHUNKS;
    batch.searched = batch.candidates = 0;
  }
}

// A scan under way, kept where a SIGBUS that cuts a chunk short leaves it intact.
struct ScanProgress {
  MatchSink onMatch;
  void* context;
  FileView view;
  int64_t offset;    // of the chunk: the header of its first record
  int64_t stopAt;    // the scan ends before the first record that starts here or after
  int64_t reported;  // the matches before this offset were handed to onMatch
  int64_t next;      // where the next chunk starts; -1: the scan is over
  int uncheckedChunks;  // read since the file's size was last compared with them
  bool checked;      // the file's size was compared with this chunk
  bool stopped;      // onMatch ended the scan
  bool cutShort;     // the file no longer holds all of the chunk
};
thread_local ScanProgress progress;
// A match's header, copied out of the file's pages for onMatch.
thread_local uint8_t matchHeader[BLOCK_SIZE];

// Reads the records of the chunk and the first batch's occurrences in it, a piece at a time: each piece
// is searched with the walk along the block counts carried along over the pieces before it. Returns
// where the records end in the buffer; *resumeAt gets the file offset past a last record whose skipped
// blocks reach beyond the chunk, else stays -1.
uint32_t readChunk(uint32_t length, bool atEnd, int64_t* resumeAt) {
  early.count = early.next = 0;
  uint32_t searched = 0;  // the first batch's occurrences that begin before this are in the early list
  bool listing = plan.fixed == OUTCOME_OPEN && plan.batches[0].kind == BATCH_LITERALS;
  RecordWalk walk{scanBuffer, length, 0, 0, 0, chunk.start, chunk.textEnd, -1};
  for (uint32_t pieceEnd = 0; listing && pieceEnd < length;) {
    walk.allow(pieceEnd);
    pieceEnd = length - pieceEnd > PIECE ? pieceEnd + PIECE : length;
    listing = searchPiece(plan.batches[0], &searched, pieceEnd, length, &walk);
  }
  walk.walkTo(length);
  early.limit = searched;
  chunk.count = walk.count;
  if (walk.reach < 0) return walk.position;
  // The last record's blocks reach past the chunk: it is read whole in the next chunk, or as far as the
  // file holds it where the chunk ends the file.
  const int last = walk.count - 1;
  const uint32_t at = chunk.start[last];
  const uint32_t textBytes = chunk.textEnd[last] - at - BLOCK_SIZE;
  const uint32_t available = length - at - BLOCK_SIZE;
  if (available < textBytes && !atEnd) {
    chunk.count = last;
    return at;
  }
  chunk.textEnd[last] = at + BLOCK_SIZE + (available < textBytes ? available : textBytes) / BLOCK_SIZE * BLOCK_SIZE;
  *resumeAt = progress.offset + walk.reach;
  return length;
}

// Parses and matches the records of the view and hands the matches on; runs under the SIGBUS guard,
// so it may be left at any read of the view, and then runs again on the same chunk.
void scanChunk(void*) {
  scanBuffer = progress.view.bytes;
  const uint32_t length = progress.view.length;
  const bool atEnd = progress.view.atEnd;
  int64_t resumeAt = -1;
  uint32_t position = readChunk(length, atEnd, &resumeAt);
  if (progress.stopAt - progress.offset < length) {
    // The chunk reaches the end of the range: its records from there on are the next scan's.
    int kept = 0;
    while (kept < chunk.count && progress.offset + chunk.start[kept] < progress.stopAt) kept++;
    if (kept < chunk.count) {
      position = chunk.start[kept];
      chunk.count = kept;
      resumeAt = -1;
    }
  }
  matchChunk();
  // A file cut short within the chunk's last page raises no SIGBUS there: its size tells. It is
  // compared before any match is handed on, and the chunks read since it was last compared are read
  // again where it tells of a cut.
  progress.checked = chunk.matchCount > 0 || atEnd || progress.uncheckedChunks + 1 >= CHUNKS_PER_CHECK;
  if (progress.checked && !fileStillHolds(progress.offset, progress.view)) {
    progress.cutShort = true;
    return;
  }
  for (int m = 0; m < chunk.matchCount; m++) {
    const int r = chunk.matches[m];
    const int64_t offset = progress.offset + chunk.start[r];
    if (offset < progress.reported) continue;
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

  // The walk's next place ends a range where it lies at or after the range's end, whether or not the
  // file holds a record there; before it, the end of the file ends the scan (no record is made of a
  // header cut short).
  const bool beforeStop = progress.offset + position < progress.stopAt;
  if (resumeAt >= 0) progress.next = atEnd && resumeAt < progress.stopAt ? -1 : resumeAt;
  else if (atEnd && length - position < BLOCK_SIZE && beforeStop) progress.next = -1;
  else progress.next = progress.offset + position;
}

}  // namespace

void setScanBufferSize(uint32_t size) {
  scanBufferSize = size < MIN_SCAN_BUFFER ? MIN_SCAN_BUFFER : size > MAX_SCAN_BUFFER ? MAX_SCAN_BUFFER : size;
}

void setScanWindowSize(uint32_t size) { scanWindowSize = size; }

ScanSummary scanMessageFile(int fd, const Expression& expression, MatchSink onMatch, ProgressSink onProgress,
                            void* context) {
  return scanMessageRange(fd, expression, ScanRange{}, onMatch, onProgress, context);
}

ScanSummary scanMessageRange(int fd, const Expression& expression, const ScanRange& range, MatchSink onMatch,
                             ProgressSink onProgress, void* context) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  preparePlan(expression);
  beginFileView(fd, scanWindowSize, scanBufferSize);
  ScanSummary summary{0, false, -1, 0};
  progress = ScanProgress{onMatch, context, {}, 0, range.stopAt, 0, -1, 0, false, false, false};
  // The chunks from this offset on were read without the file's size compared with them.
  int64_t unchecked = range.start, recordsChecked = 0;
  int64_t offset = range.start;
  while (offset >= 0 && offset < range.stopAt) {
    progress.offset = offset;
    progress.view = fileViewAt(offset, scanBufferSize);
    progress.cutShort = false;
    if (!callGuarded(progress.view.bytes, progress.view.length, scanChunk, nullptr) || progress.cutShort) {
      // The file was cut short under its mapping: the chunks since its size was last compared again,
      // read to the file's new end.
      readFileFromNowOn();
      offset = unchecked;
      summary.records = recordsChecked;
      while (summary.visitedCount > 0 && range.visited[summary.visitedCount - 1] >= unchecked) summary.visitedCount--;
      progress.uncheckedChunks = 0;
      continue;
    }
    summary.records += chunk.count;
    for (int r = 0; r < chunk.count && summary.visitedCount < range.room; r++) {
      if (offset + chunk.start[r] >= range.visitLimit) break;
      range.visited[summary.visitedCount++] = offset + chunk.start[r];
    }
    if (progress.stopped) {
      summary.stopped = true;
      break;
    }
    if (onProgress != nullptr) onProgress(context, summary.records);
    offset = progress.next;
    if (progress.checked) {
      unchecked = offset;
      recordsChecked = summary.records;
      progress.uncheckedChunks = 0;
    } else {
      progress.uncheckedChunks++;
    }
  }
  if (!summary.stopped) summary.next = offset;
  endFileView();
  return summary;
}
