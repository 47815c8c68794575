// Worker threads over the files of a search, each streaming its matches through a bounded hand-over,
// and the calling thread taking them in the order of the files; the pieces of a large file scanned by
// the workers that find no whole file to take, and joined in order by the file's own worker.
#include "runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/readat.h"
#include "options.h"
#include "search/engine.h"
#include "search/scanstate.h"

namespace {

// How many files the workers may take ahead of the one being handed on, per worker.
constexpr size_t AHEAD_PER_JOB = 4;
// How many pieces may be scanned and not yet joined, per worker: each holds its matches until then.
constexpr size_t HELD_PER_JOB = 2;
// From this many workers on, a window in small pages is mapped rather than read: their reads took as
// long as their maps with 8 workers and a quarter longer with 15, where with fewer the reads took up to
// 5% less time (docs/benchmarks.md, "The whole base").
constexpr int MAPPING_SMALL_PAGES_JOBS = 8;

// A file between its worker and the calling thread.
struct Stream {
  ConferenceResult result;
  std::vector<int64_t> ready;     // a batch handed over and not yet taken
  bool done = false;              // ready holds the last batch, and result the counts
  std::condition_variable taken;  // ready has been emptied
};

enum PieceState : uint8_t {
  PIECE_OPEN,      // for any worker to take
  PIECE_OWN,       // scanned by the file's own worker from the record its walk reached
  PIECE_SCANNING,  // scanned from a guessed record start
  PIECE_DONE,      // scanned so; its results wait for the join
  PIECE_GONE,      // not wanted: joined, passed over by the walk, or after the end of the file's search
};

struct Piece {
  PieceState state = PIECE_OPEN;
  PieceResult result;
};

// A file searched in pieces while its own worker joins them. Held by each worker that scans one of
// them, so that a piece whose file's search is over may still be finished, and thrown away.
struct Split {
  Split(size_t file, int fd, int count, int64_t pieceSize) : file(file), fd(fd), pieceSize(pieceSize), pieces(count) {}

  size_t file;
  int fd;
  int64_t pieceSize;
  std::vector<Piece> pieces;
  std::condition_variable scanned;  // a piece scanned from a guess is done
};

struct Shared {
  Shared(const BaseSearch& search, size_t files)
      : search(search), streams(files), ahead(AHEAD_PER_JOB * std::min(static_cast<size_t>(search.jobs), files)),
        mostHeld(HELD_PER_JOB * static_cast<size_t>(search.jobs)) {}

  const BaseSearch& search;
  std::mutex mutex;
  std::condition_variable handedOver;  // a batch or the end of a file, for the calling thread
  // For the workers: the calling thread has moved on to the next file, or pieces may be taken, or the
  // work may be over.
  std::condition_variable changed;
  size_t next = 0;                     // the next file for a worker
  size_t delivered = 0;                // the files handed on
  std::vector<Stream> streams;
  const size_t ahead;
  size_t deciding = 0;                        // files taken whose worker has not yet told whether it splits them
  std::vector<std::shared_ptr<Split>> splits;  // the files searched in pieces now, in their order
  size_t held = 0;                            // pieces scanned, or being scanned, from a guess and not yet joined
  const size_t mostHeld;
  size_t active = 0;  // workers running
  std::vector<std::thread> workers;
};

// A worker's scan of one file.
struct FileScan {
  FileScan(const BaseSearch& search, Shared& shared, Stream& stream, ScanState& state, int fd)
      : search(search), shared(shared), stream(stream), state(state), fd(fd) {}

  const BaseSearch& search;
  Shared& shared;
  Stream& stream;
  ScanState& state;  // the worker's
  int fd;
  std::vector<int64_t> filling;
  int64_t kept = 0;  // the offsets handed over or, without offsets, counted
  int64_t undated = 0;
  bool indexed = false;
  std::optional<MatchThreads> threads;
};

void work(Shared& shared);

// Up to count workers more, as far as jobs allows; under the lock.
void startWorkers(Shared& shared, size_t count) {
  for (; count > 0 && shared.active < static_cast<size_t>(shared.search.jobs); count--) {
    shared.active++;
    shared.workers.emplace_back(work, std::ref(shared));
  }
}

// Hands over the batch filled once the one before has been taken; the last one with the counts.
void handOver(FileScan& scan, bool last) {
  Stream& stream = scan.stream;
  {
    std::unique_lock<std::mutex> lock(scan.shared.mutex);
    stream.taken.wait(lock, [&] { return stream.ready.empty(); });
    std::swap(stream.ready, scan.filling);
    if (last) {
      stream.result.matches = scan.kept;
      stream.result.undated = scan.undated;
      stream.done = true;
    }
  }
  scan.shared.handedOver.notify_one();
}

void keep(FileScan& scan, int64_t offset) {
  scan.kept++;
  if (!scan.search.keepOffsets) return;
  scan.filling.push_back(offset);
  if (scan.filling.size() >= scan.search.batch) handOver(scan, false);
}

// A match that passed the filter, in file order; false once it settles the file.
bool accept(FileScan& scan, int64_t offset) {
  if (scan.search.index && !scan.indexed) {
    // Read at the first match, so that a file without one costs no index, and before any offset of the
    // file is handed over, so that the calling thread finds it built.
    buildConferenceIndex(scan.fd, &scan.stream.result.index);
    scan.indexed = true;
    if (scan.search.thread) scan.threads.emplace(scan.stream.result.index);
  }
  if (scan.threads) scan.threads->add(offset);
  else keep(scan, offset);
  return !scan.search.firstOnly;
}

// The engine's sink, on the worker's thread: waiting here for the calling thread keeps the scan where
// it is.
bool collect(void* context, const ScanMatch& match) {
  FileScan& scan = *static_cast<FileScan*>(context);
  const FilterResult filtered = filterHeader(scan.search.filter, match.header);
  if (filtered == FILTER_UNDATED) scan.undated++;
  if (filtered != FILTER_PASS) return true;
  return accept(scan, match.offset);
}

// A joined piece's matches, into the file's scan.
struct JoinSink final : PieceSink {
  explicit JoinSink(FileScan& scan) : scan(scan) {}
  FileScan& scan;

  bool match(int64_t offset) override { return accept(scan, offset); }
  bool matches(int64_t count) override {
    scan.kept += count;
    return count == 0 || !scan.search.firstOnly;
  }
  void undated(int64_t count) override { scan.undated += count; }
};

// Scans from the record at `at` to the first record at or after stop, handing the matches on; the
// record where the scan ended, or -1 where the file's search is over.
int64_t scanExactly(FileScan& scan, int64_t at, int64_t stop) {
  const ScanSummary summary = scanMessageRange(scan.state, scan.fd, *scan.search.expression,
                                               ScanRange{.start = at, .stopAt = stop}, collect, nullptr, &scan);
  return summary.stopped ? -1 : summary.next;
}

// The first open piece of the split from `from` on, where another may be scanned ahead of the joins; -1
// where there is none. Under the lock.
int openPiece(const Shared& shared, const Split& split, size_t from) {
  if (shared.held >= shared.mostHeld) return -1;
  for (size_t k = from; k < split.pieces.size(); k++)
    if (split.pieces[k].state == PIECE_OPEN) return static_cast<int>(k);
  return -1;
}

// Scans piece k of the split, open until now, from a guessed record start, and leaves its results for
// the join. Called, and returns, with the lock held, which it lets go of while it scans.
void scanFromGuess(Shared& shared, ScanState& state, const std::shared_ptr<Split>& split, int k,
                   std::unique_lock<std::mutex>& lock) {
  Piece& piece = split->pieces[static_cast<size_t>(k)];
  piece.state = PIECE_SCANNING;
  shared.held++;
  // Its own descriptor: the file's own worker hands the file on, and it is closed, when its search is
  // over, which may be before this piece is done.
  const int fd = dup(split->fd);
  const int count = static_cast<int>(split->pieces.size());
  const BaseSearch& search = shared.search;
  lock.unlock();
  const PieceScan scan{search.expression, &search.filter, search.keepOffsets || search.thread, search.firstOnly};
  // Without a descriptor, an empty result: it joins nothing, and the file's own worker scans the piece.
  PieceResult result;
  if (fd >= 0) {
    result = scanPiece(state, fd, scan, k, count, split->pieceSize);
    close(fd);
  }
  lock.lock();
  if (piece.state == PIECE_GONE) {
    shared.held--;
  } else {
    piece.result = std::move(result);
    piece.state = PIECE_DONE;
  }
  split->scanned.notify_all();
  shared.changed.notify_all();
}

// Lets a piece go that the walk will not join: its results, or those of the scan under way.
void release(Shared& shared, Piece& piece) {
  if (piece.state == PIECE_DONE) {
    shared.held--;
    piece.result = PieceResult{};
  }
  piece.state = PIECE_GONE;
}

// Tells the other workers that the file's worker offers no pieces (split null) or the split's, and
// starts more workers for them, as many as jobs allows.
void decide(Shared& shared, const std::shared_ptr<Split>& split) {
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.deciding--;
    if (split) {
      const auto place = std::find_if(shared.splits.begin(), shared.splits.end(),
                                      [&](const std::shared_ptr<Split>& s) { return s->file > split->file; });
      shared.splits.insert(place, split);
      startWorkers(shared, split->pieces.size() - 1);
    }
  }
  shared.changed.notify_all();
}

// The file's own worker: the walk along the block counts from the first byte, through each piece in
// turn. A piece that no other worker took it scans itself from the record the walk reached; another's
// it joins, or scans again where it cannot.
void searchInPieces(FileScan& scan, const std::shared_ptr<Split>& split) {
  Shared& shared = scan.shared;
  JoinSink sink(scan);
  const int count = static_cast<int>(split->pieces.size());
  // Where a first match settles the file, the pieces are offered once the first holds none: after a
  // match there, the others' scans would only be waited for.
  bool offered = !scan.search.firstOnly;
  if (offered) decide(shared, split);
  int64_t at = 0;  // where the walk's next record starts; -1 once the file's search is over
  for (int k = 0; k < count && at >= 0; k++) {
    if (k == 1 && !offered) {
      decide(shared, split);
      offered = true;
    }
    const int64_t stop = pieceStop(k, count, split->pieceSize);
    Piece& piece = split->pieces[static_cast<size_t>(k)];
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (at >= stop) {  // a record that reaches over the whole piece
      release(shared, piece);
      continue;
    }
    // Rather than wait for another worker's scan of the piece, a later one.
    while (piece.state == PIECE_SCANNING) {
      const int later = openPiece(shared, *split, static_cast<size_t>(k) + 1);
      if (later >= 0) scanFromGuess(shared, scan.state, split, later, lock);
      else split->scanned.wait(lock, [&] { return piece.state != PIECE_SCANNING; });
    }
    if (piece.state == PIECE_OPEN || piece.state == PIECE_OWN) {
      piece.state = PIECE_OWN;
      lock.unlock();
      shared.changed.notify_all();
      at = scanExactly(scan, at, stop);
      continue;
    }
    const PieceResult result = std::move(piece.result);
    piece.result = PieceResult{};
    piece.state = PIECE_GONE;
    shared.held--;
    lock.unlock();
    shared.changed.notify_all();
    if (pieceJoins(result, at, fileSizeOf(scan.fd))) at = joinPiece(result, at, sink) ? result.next : -1;
    else at = scanExactly(scan, at, stop);
  }
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (Piece& piece : split->pieces) release(shared, piece);
    const auto place = std::find(shared.splits.begin(), shared.splits.end(), split);
    if (place != shared.splits.end()) shared.splits.erase(place);
  }
  if (!offered) decide(shared, nullptr);
  else shared.changed.notify_all();
}

// Searches the file, whole or in pieces, and hands its end over.
void searchFile(Shared& shared, ScanState& state, size_t index) {
  const BaseSearch& search = shared.search;
  const Conference& file = (*search.conferences)[index];
  Stream& stream = shared.streams[index];
  FileScan scan(search, shared, stream, state,
                file.fd >= 0 ? file.fd : openMessageFile(file.path, &stream.result.problem));
  scan.stream.result.fd = scan.fd;
  // The pieces are decided by the size the file has now; the last one takes what it grows by.
  const int count = scan.fd >= 0 && search.jobs > 1 ? pieceCount(fileSizeOf(scan.fd), search.pieceSize) : 1;
  std::shared_ptr<Split> split;
  if (count > 1) {
    split = std::make_shared<Split>(index, scan.fd, count, search.pieceSize);
    split->pieces[0].state = PIECE_OWN;
  } else {
    decide(shared, nullptr);
  }
  if (scan.fd >= 0) {
    if (split) searchInPieces(scan, split);
    else scanMessageFile(state, scan.fd, *search.expression, collect, nullptr, &scan);
    // A match may add an earlier message to the threads: they are handed over once the scan is done.
    if (scan.threads) scan.threads->visit([&](int64_t offset) { keep(scan, offset); });
  }
  handOver(scan, true);
}

// Takes whole files while there are, else pieces of a file being searched, until neither is left.
void work(Shared& shared) {
  const size_t files = shared.streams.size();
  // The worker's scans, one after another, each in the same state.
  const auto state = std::make_unique<ScanState>();
  state->readSmallPages = shared.search.jobs < MAPPING_SMALL_PAGES_JOBS;
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (;;) {
    std::shared_ptr<Split> split;
    int k = -1;
    const auto choose = [&] {
      if (shared.next < files && shared.next < shared.delivered + shared.ahead) return true;
      bool open = false;  // a piece that no worker has taken yet
      for (const std::shared_ptr<Split>& s : shared.splits) {
        open = open || std::any_of(s->pieces.begin(), s->pieces.end(),
                                   [](const Piece& p) { return p.state == PIECE_OPEN; });
        if ((k = openPiece(shared, *s, 1)) >= 0) {
          split = s;
          return true;
        }
      }
      // The work is over once every file is taken, each told whether it splits, and every piece taken.
      return shared.next >= files && shared.deciding == 0 && !open;
    };
    shared.changed.wait(lock, choose);
    if (split) {
      scanFromGuess(shared, *state, split, k, lock);
    } else if (shared.next < files) {
      const size_t index = shared.next++;
      shared.deciding++;
      lock.unlock();
      searchFile(shared, *state, index);
      lock.lock();
    } else {
      shared.active--;
      return;
    }
  }
}

// Grows the process's table of descriptors to hold those the search will have open at once, while it
// has one thread: grown later, with the workers running, it waits for the kernel to know that no other
// thread still reads the old table, some milliseconds.
void reserveDescriptors(size_t count) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t highest = std::min<rlim_t>(count, limit.rlim_cur - 1);
  const int low = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (low < 0) return;
  const int high = fcntl(low, F_DUPFD_CLOEXEC, static_cast<int>(highest));
  if (high >= 0) close(high);
  close(low);
}

}  // namespace

void runBaseSearch(const BaseSearch& search, SearchPrinter& printer) {
  const size_t count = search.conferences->size();
  Shared shared(search, count);
  // The files between their workers and this thread, each open until it is handed on, a descriptor for
  // each piece being scanned, and a few of the program's own.
  reserveDescriptors(shared.ahead + 1 + static_cast<size_t>(search.jobs) + 16);
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    startWorkers(shared, std::min(static_cast<size_t>(search.jobs), count));
  }
  std::vector<int64_t> batch;
  for (size_t i = 0; i < count; i++) {
    // The worker of this file runs until its end: it waits for nothing but this thread and the scans of
    // its pieces, which wait for nothing.
    Stream& stream = shared.streams[i];
    for (bool done = false; !done;) {
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.handedOver.wait(lock, [&] { return !stream.ready.empty() || stream.done; });
        done = stream.done;
        std::swap(batch, stream.ready);
      }
      stream.taken.notify_one();
      for (const int64_t offset : batch) printer.match(i, stream.result, offset);
      batch.clear();
    }
    printer.end(i, stream.result);
    if (stream.result.fd >= 0) close(stream.result.fd);
    stream.result = ConferenceResult{};
    stream.ready = std::vector<int64_t>();
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.delivered = i + 1;
    }
    shared.changed.notify_all();
  }
  // Every file is handed on, so no worker starts another.
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    workers.swap(shared.workers);
  }
  for (std::thread& worker : workers) worker.join();
}

BaseSearch baseSearchOf(const Options& options, const std::vector<Conference>* conferences,
                        const Expression* expression, const HeaderFilter& filter, int jobs) {
  // -l is settled by a file's first match, whatever its threads.
  const bool thread = options.thread && options.output != OUTPUT_FILES;
  return {.conferences = conferences,
          .expression = expression,
          .filter = filter,
          .keepOffsets = options.output != OUTPUT_COUNT && options.output != OUTPUT_FILES,
          .firstOnly = options.output == OUTPUT_FILES,
          .jobs = jobs,
          .index = thread || options.output == OUTPUT_MBOX || options.output == OUTPUT_JSON,
          .thread = thread};
}
