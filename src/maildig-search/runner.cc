// Worker threads over the files of a search, each streaming its matches through a bounded hand-over,
// and the calling thread taking them in the order of the files.
#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/dospath.h"
#include "search/engine.h"

namespace {

// How many files the workers may take ahead of the one being handed on, per worker.
constexpr size_t AHEAD_PER_JOB = 4;

// A file between its worker and the calling thread.
struct Stream {
  ConferenceResult result;
  std::vector<int64_t> ready;     // a batch handed over and not yet taken
  bool done = false;              // ready holds the last batch, and result the counts
  std::condition_variable taken;  // ready has been emptied
};

struct Shared {
  explicit Shared(size_t files) : streams(files) {}

  std::mutex mutex;
  std::condition_variable handedOver;  // a batch or the end of a file, for the calling thread
  std::condition_variable movedOn;     // the calling thread has moved on to the next file
  size_t next = 0;                     // the next file for a worker
  size_t delivered = 0;                // the files handed on
  std::vector<Stream> streams;
};

// A worker's scan of one file.
struct FileScan {
  FileScan(const BaseSearch& search, Shared& shared, Stream& stream, int fd)
      : search(search), shared(shared), stream(stream), fd(fd) {}

  const BaseSearch& search;
  Shared& shared;
  Stream& stream;
  int fd;
  std::vector<int64_t> filling;
  int64_t kept = 0;  // the offsets handed over or, without offsets, counted
  int64_t undated = 0;
  bool indexed = false;
  std::optional<MatchThreads> threads;
};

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

// The engine's sink, on the worker's thread: waiting here for the calling thread keeps the scan where
// it is.
bool collect(void* context, const ScanMatch& match) {
  FileScan& scan = *static_cast<FileScan*>(context);
  const FilterResult filtered = filterHeader(scan.search.filter, match.header);
  if (filtered == FILTER_UNDATED) scan.undated++;
  if (filtered != FILTER_PASS) return true;
  if (scan.search.index && !scan.indexed) {
    // Read at the first match, so that a file without one costs no index, and before any offset of the
    // file is handed over, so that the calling thread finds it built.
    buildConferenceIndex(scan.fd, &scan.stream.result.index);
    scan.indexed = true;
    if (scan.search.thread) scan.threads.emplace(scan.stream.result.index);
  }
  if (scan.threads) scan.threads->add(match.offset);
  else keep(scan, match.offset);
  return !scan.search.firstOnly;
}

void work(const BaseSearch& search, Shared& shared, size_t ahead) {
  const std::vector<Conference>& files = *search.conferences;
  for (;;) {
    size_t index;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.movedOn.wait(lock, [&] { return shared.next >= files.size() || shared.next < shared.delivered + ahead; });
      if (shared.next >= files.size()) return;
      index = shared.next++;
    }
    const Conference& file = files[index];
    FileScan scan(search, shared, shared.streams[index], file.fd >= 0 ? file.fd : openDosPath(file.path.c_str()));
    scan.stream.result.fd = scan.fd;
    if (scan.fd >= 0) {
      scanMessageFile(scan.fd, *search.expression, collect, nullptr, &scan);
      // A match may add an earlier message to the threads: they are handed over once the scan is done.
      if (scan.threads) scan.threads->visit([&](int64_t offset) { keep(scan, offset); });
    }
    handOver(scan, true);
  }
}

}  // namespace

void runBaseSearch(const BaseSearch& search, SearchPrinter& printer) {
  const size_t count = search.conferences->size();
  Shared shared(count);
  const size_t jobs = std::min(static_cast<size_t>(search.jobs), count);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < jobs; i++) workers.emplace_back(work, std::cref(search), std::ref(shared), AHEAD_PER_JOB * jobs);
  std::vector<int64_t> batch;
  for (size_t i = 0; i < count; i++) {
    // The worker of this file runs until its end: it waits for nothing but this thread.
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
    shared.movedOn.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
}
