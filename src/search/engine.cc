// The scan engine. Records are parsed out of a buffer that stays in the processor's cache; each level of
// the expression then searches its term once over the runs of adjacent records it has still to decide,
// so a rare term costs one fast pass over the buffer, and a term that cannot change a record's outcome
// is never looked for in it.
#include "search/engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "search/literal.h"
#include "search/record.h"

namespace {

constexpr uint32_t SCAN_BUFFER_SIZE = 256 * 1024;
constexpr int MAX_CHUNK_RECORDS = SCAN_BUFFER_SIZE / BLOCK_SIZE;
static_assert(SCAN_BUFFER_SIZE >= 2 * MESSAGE_TEXT_SIZE, "a whole record must fit behind any remainder");

alignas(64) uint8_t scanBuffer[SCAN_BUFFER_SIZE];

// The records parsed out of the buffer, by their positions in it.
struct Chunk {
  int count;
  uint32_t start[MAX_CHUNK_RECORDS];    // the header block
  uint32_t textEnd[MAX_CHUNK_RECORDS];  // after the last text block read in full
  uint8_t matched[MAX_CHUNK_RECORDS];
  // Working lists of one evaluation: the records still undecided and their hits at this level.
  int16_t pending[MAX_CHUNK_RECORDS];
  uint8_t hit[MAX_CHUNK_RECORDS];
};
Chunk chunk;

uint32_t textStart(int record) { return chunk.start[record] + BLOCK_SIZE; }

// Where a record's bytes end in the buffer: at the next record, or after its text for the last one.
uint32_t regionEnd(int record) { return record + 1 < chunk.count ? chunk.start[record + 1] : chunk.textEnd[record]; }

// Sets hit[k] for the pending records from first to last (indexes into pending, adjacent records) that
// hold the term in their text before its first NUL.
void findHits(const ExpressionLevel& level, int first, int last) {
  const uint32_t runEnd = chunk.textEnd[chunk.pending[last]];
  const uint32_t length = static_cast<uint32_t>(level.termLength);
  int k = first;
  uint32_t position = textStart(chunk.pending[k]);
  while (position < runEnd) {
    const uint8_t* found = findLiteral(level.term, length, scanBuffer + position, runEnd - position);
    if (found == nullptr) return;
    const uint32_t at = static_cast<uint32_t>(found - scanBuffer);
    while (at >= regionEnd(chunk.pending[k])) k++;
    const int record = chunk.pending[k];
    if (at < textStart(record)) {  // inside a header
      position = textStart(record);
      continue;
    }
    // An occurrence that runs past the text, or follows a NUL, means that the record holds no other.
    if (at + length <= chunk.textEnd[record] &&
        memchr(scanBuffer + textStart(record), 0, at + length - textStart(record)) == nullptr)
      chunk.hit[k] = 1;
    if (++k > last) return;
    position = textStart(chunk.pending[k]);
  }
}

// Evaluates the expression on every record of the chunk into matched[]. A level decides the records
// whose outcome its hit settles (a miss before "&", a hit before "|", any hit in the last level); only
// the others go on to the next level.
void matchExpression(const Expression& e) {
  int pendingCount = chunk.count;
  for (int i = 0; i < pendingCount; i++) chunk.pending[i] = static_cast<int16_t>(i);
  for (int16_t l = 0; l < e.levelCount && pendingCount > 0; l++) {
    const ExpressionLevel& level = e.levels[l];
    if (level.termLength == 0) {
      memset(chunk.hit, 1, pendingCount);
    } else {
      memset(chunk.hit, 0, pendingCount);
      for (int first = 0; first < pendingCount;) {
        int last = first;
        while (last + 1 < pendingCount && chunk.pending[last + 1] == chunk.pending[last] + 1) last++;
        findHits(level, first, last);
        first = last + 1;
      }
    }
    int kept = 0;
    for (int k = 0; k < pendingCount; k++) {
      const int record = chunk.pending[k];
      const bool hit = chunk.hit[k] != 0;
      if (l == e.levelCount - 1) {
        chunk.matched[record] = hit != e.negateLast;
      } else if (level.ending == '&' && !hit) {
        chunk.matched[record] = 0;
      } else if (level.ending == '|' && hit) {
        chunk.matched[record] = 1;
      } else {
        chunk.pending[kept++] = static_cast<int16_t>(record);
      }
    }
    pendingCount = kept;
  }
}

// Reads into buffer[length, SCAN_BUFFER_SIZE) from the file offset; returns the new length, which is
// short of the buffer's size only at the end of the file.
uint32_t fill(int fd, uint32_t length, int64_t fileOffset) {
  while (length < SCAN_BUFFER_SIZE) {
    const ssize_t n = pread(fd, scanBuffer + length, SCAN_BUFFER_SIZE - length, fileOffset + length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += static_cast<uint32_t>(n);
  }
  return length;
}

}  // namespace

ScanSummary scanMessageFile(int fd, const Expression& expression, MatchSink onMatch, ProgressSink onProgress,
                            void* context) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  ScanSummary summary{0, false};
  int64_t bufferOffset = 0;  // file offset of scanBuffer[0]
  uint32_t length = 0, position = 0;
  for (;;) {
    // Keep the unparsed remainder, a part of one record at most, and read on behind it.
    memmove(scanBuffer, scanBuffer + position, length - position);
    bufferOffset += position;
    length -= position;
    position = 0;
    const uint32_t wanted = SCAN_BUFFER_SIZE - length;
    const uint32_t filled = fill(fd, length, bufferOffset);
    const bool atEnd = filled - length < wanted;
    length = filled;

    chunk.count = 0;
    int64_t resumeAt = -1;  // set when a record's skipped blocks reach beyond the buffer
    while (chunk.count < MAX_CHUNK_RECORDS && length - position >= BLOCK_SIZE) {
      const RecordLayout layout = recordLayout(scanBuffer + position);
      const uint32_t textBytes = static_cast<uint32_t>(layout.textBlocks) * BLOCK_SIZE;
      const uint32_t available = length - position - BLOCK_SIZE;
      if (available < textBytes && !atEnd) break;  // the record continues in the next read
      const uint32_t whole = (available < textBytes ? available : textBytes) / BLOCK_SIZE * BLOCK_SIZE;
      chunk.start[chunk.count] = position;
      chunk.textEnd[chunk.count] = position + BLOCK_SIZE + whole;
      chunk.count++;
      const int64_t next = static_cast<int64_t>(position) + BLOCK_SIZE + textBytes + layout.skipBlocks * BLOCK_SIZE;
      if (next > length) {
        resumeAt = bufferOffset + next;
        position = length;
        break;
      }
      position = static_cast<uint32_t>(next);
    }
    summary.records += chunk.count;

    matchExpression(expression);
    for (int r = 0; r < chunk.count; r++) {
      if (!chunk.matched[r]) continue;
      if (!onMatch(context, ScanMatch{bufferOffset + chunk.start[r], scanBuffer + chunk.start[r]})) {
        summary.stopped = true;
        return summary;
      }
    }
    if (onProgress != nullptr) onProgress(context, summary.records);

    if (resumeAt >= 0) {
      if (atEnd) return summary;
      bufferOffset = resumeAt;
      length = position = 0;
    } else if (atEnd && length - position < BLOCK_SIZE) {
      return summary;  // no record is made of a header cut short
    }
  }
}
